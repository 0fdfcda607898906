// A class's results of one scenario, pooled: each trainee's coverage table
// (the trainer's NAME.csv, or the web page's result, which adds the trainee,
// the scenario and the prediction as settings) becomes a row of one table,
// written as text, as CSV and as an SVG plot of every month's within share
// against the scenario's long-run coverage.
#ifndef TAVREK_CLASS_CLASS_TABLE_H
#define TAVREK_CLASS_CLASS_TABLE_H

#include <map>
#include <string>
#include <vector>

inline constexpr int class_months = 12;

// One coverage table as read: the numbers kept as the file wrote them.
struct CoverageTable {
    std::string source;                           // the file it came from
    std::map<std::string, std::string> settings;  // its "# key = value" lines
    std::string expectancy[class_months], true_index[class_months];
    std::string within[class_months];
    std::string within_overall;
    std::string cycles;
};

// Reads a coverage CSV; false with `error` saying why it is not one.
bool read_coverage_table(const std::string& text, const std::string& source, CoverageTable& out,
                         std::string& error);

// What makes two tables the same scenario: the settings that change the
// coverage, every month's expectancy and true index, and the page's hash of
// the scenario file where the table has one.
std::string scenario_identity(const CoverageTable& table);
// The scenario in words, for messages and titles.
std::string scenario_words(const CoverageTable& table);

struct ClassRow {
    std::string trainee;
    CoverageTable table;
};

struct ClassTable {
    std::vector<ClassRow> rows;
    bool has_truth = false;
    CoverageTable truth;  // the scenario's long run
};

// Pools the tables (one a trainee) and the truth, if any. The trainee is the
// name the page wrote into the table, else the file's name without ".csv",
// else, when several files share that name, the folder it is in. Returns 0,
// or 2 with `error` naming the table of another scenario.
int pool_class(const std::vector<CoverageTable>& tables, const CoverageTable* truth,
               ClassTable& out, std::string& error);

// The table's forms: aligned text, CSV (numbers as the tables wrote them,
// CRLF line ends) and an SVG 1.1 plot.
std::string class_table_text(const ClassTable& table);
std::string class_table_csv(const ClassTable& table);
std::string class_table_svg(const ClassTable& table);

#endif
