/* Stands for another COM-style header a client includes before veltrane.h: it defines the
 * result codes first, with the same values written its own way. */
#ifndef OTHER_COM_H
#define OTHER_COM_H

#define S_OK 0
#define S_FALSE 1
#define E_NOINTERFACE (-2147467262)
#define E_FAIL (-2147467259)
#define E_POINTER (-2147467261)
#define E_INVALIDARG (-2147024809)
#define E_OUTOFMEMORY (-2147024882)
#define CLASS_E_NOAGGREGATION (-2147221232)
#define CLASS_E_CLASSNOTAVAILABLE (-2147221231)

#endif
