#pragma once
// What one run of the program is asked to do: the checked command line.

#include <string>

// Statistical model of a run.
enum class TModel { MutInfo, LambdaMax };

// Report form: table, XML, or the detailed listing ("lambdam" without -o).
enum class TReportForm { Table, Xml, Detailed };

// The settings gathered from the options.
struct TRunSettings {
    TModel model = TModel::MutInfo;         // -m
    TReportForm form = TReportForm::Table;  // -m, then -o
    std::string input_name;                 // the one argument left after the options
    std::string report_name;                // -p; empty: the report goes to standard output
    std::string graph_name;                 // -b; empty: no graph
    bool timer = false;                     // -t
};
