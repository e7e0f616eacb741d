// marquon: searches a grouped multiple alignment for genotyping positions.
#include "driver/marquon_main.h"

int main(int argc, char* argv[]) { return marquon_main(argc, argv); }
