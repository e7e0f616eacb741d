/*
 * Writes the scored columns in one of four report forms (table, XML, detailed or TSV) and dumps
 * the binomial estimator graph. write_report picks the form and treats a column as significant
 * when cutoff >= its p-value. The XML form computes supergroups with tree_lambda_max for columns
 * that carry none. The detailed form splits its output: the per-column text goes to one stream and
 * the merged count matrices to another.
 */
#include "driver/reports.h"

#include <iostream>

#include "common/errors.h"
#include "common/text.h"
#include "driver/tsv_report.h"
#include "statistics/measures.h"
#include "statistics/significance.h"

void method_heading(std::ostream& out, TModel model) {
    out << (model == TModel::MutInfo ? "Method: Mutual Information" : "Method: Lambda Tree Max");
}

void table_line(std::ostream& out, const AlnColInfo& column, bool significant) {
    // The position is printed 1-based. The second field is "#" for a significant column and empty
    // otherwise.
    out << "\n"
        << column.position() + 1 << "\t" << (significant ? "#" : "") << "\t" << column.statistic()
        << "\t" << column.p_value();
}

void column_info(std::ostream& out, const AlnColInfo& column, const MultiAlign& align,
                 bool significant) {
    out << "<column_info pos=\"" << column.position() + 1 << "\" stat=\"" << column.statistic()
        << "\" pvalue=\"" << column.p_value() << "\" ifsign=\""
        << (significant ? "true\">" : "false\">");
    // Supergroups are written only when a column has more than two groups.
    if (column.group_count() > 2) {
        // Stored by the lambda-max run; under mutual information taken from the raw counts.
        std::vector<int> supergroups = column.supergroups();
        bool known = true;
        if (supergroups.empty()) {
            // The vector is sized to one entry per group before tree_lambda_max fills it.
            supergroups.assign(static_cast<std::size_t>(align.group_count()), 0);
            try {
                const MLambdaMax measure;
                tree_lambda_max(column.make_table(align.group_count()), measure, supergroups);
            } catch (const EColumnError& error) {
                // A group without whole counts: the column is written without its supergroups.
                std::cerr << "\nWarning column_info(): at alignment position "
                          << column.position() + 1 << ": " << error.what();
                known = false;
            }
        }
        if (known) {
            out << "<supergroups>";
            for (std::size_t g = 0; g < supergroups.size(); ++g)
                if (supergroups[g] >= 0)
                    out << "\n<group gid=\"" << g + 1 << "\" sgid=\"" << supergroups[g] + 1
                        << "\"/>";
            out << "</supergroups>";
        }
    }
    out << "</column_info>\n";
}

void detailed_block(std::ostream& out, std::ostream& matrices, const AlnColInfo& column,
                    const MultiAlign& align) {
    const std::vector<int>& supergroups = column.supergroups();
    out << "\nPosition: " << column.position() + 1 << " LambdaTreeMax: " << column.statistic()
        << " P-value:" << column.p_value();
    // largest, the highest supergroup id, sets how many merged columns each matrix row gets. With
    // no supergroups it stays -1, so each row prints only its label.
    int largest = -1;
    for (std::size_t g = 0; g < supergroups.size(); ++g) {
        if (supergroups[g] < 0) continue;
        out << "\ngroup: " << align.group_name(static_cast<int>(g)) << "\t" << supergroups[g] + 1;
        if (supergroups[g] > largest) largest = supergroups[g];
    }

    // Raw counts merged by supergroup, to their own stream.
    const ColumnTable table = column.make_table(align.group_count());
    matrices << "\n";
    // The "The max score " prefix appears only when the column has supergroups.
    if (!supergroups.empty()) matrices << "\nThe max score ";
    matrices << "matrix:";
    for (unsigned r = 0; r < table.rows(); ++r) {
        matrices << "\n" << table.row_label(r);
        for (int s = 0; s <= largest; ++s) {
            float merged = 0.0f;
            for (unsigned c = 0; c < table.cols(); ++c) {
                const unsigned group = table.col_label(c);
                // Cells are summed per supergroup. For example, if groups 0 and 2 are in
                // supergroup 0 and group 1 is in supergroup 1, a row prints the count of group 0
                // plus group 2, then the count of group 1. A group label past the end of
                // supergroups is not added anywhere.
                if (group < supergroups.size() && supergroups[group] == s)
                    merged += table.cell(r, c);
            }
            // The summed float is truncated to an int when printed.
            matrices << "\t" << static_cast<int>(merged);
        }
    }
    // "//" closes the block on out; its matrix has already gone to matrices.
    out << "\n//";
}

void write_report(std::ostream& out, std::ostream& matrices, TReportForm form, TModel model,
                  const std::string& input_name, const MultiAlign& align,
                  const std::vector<AlnColInfo*>& columns, double cutoff,
                  const std::string& warning) {
    switch (form) {
        case TReportForm::Table:
            method_heading(out, model);
            out << "\n\nPos\tStat\tSign";
            for (const AlnColInfo* column : columns)
                table_line(out, *column, cutoff >= column->p_value());
            break;
        case TReportForm::Xml: {
            out << "<?xml version=\"1.0\" encoding=\"ASCII\" ?>"
                << "<!-- Marquon v. 1.0 XML output--><alignment input=\"" << xml_text(input_name)
                << "\" group_number=\"" << align.group_count() << "\" method=\"";
            switch (model) {
                case TModel::MutInfo:
                    out << "Mutual Information\"";
                    break;
                case TModel::LambdaMax:
                    out << "Lambda Tree Max\"";
                    break;
                // Any other model throws, after the XML prolog has already been written to out.
                default:
                    throw EFatalError("\nUnsupported statistical method!");
            }
            out << " length=\"" << align.length() << "\" column_number=\"" << columns.size()
                << "\"";
            // The attribute is written only for a non-empty warning and is escaped through
            // xml_text.
            if (!warning.empty()) out << " warning=\"" << xml_text(warning) << "\"";
            out << ">";
            for (const AlnColInfo* column : columns)
                column_info(out, *column, align, cutoff >= column->p_value());
            out << "</alignment>";
            break;
        }
        case TReportForm::Detailed:
            method_heading(out, model);
            for (const AlnColInfo* column : columns)
                if (cutoff >= column->p_value()) detailed_block(out, matrices, *column, align);
            break;
        case TReportForm::Tsv:
            write_tsv(out, model, align, columns, cutoff, p_resolution(kRandomTables));
            break;
    }
}

void binomest_dump(std::ostream& out, unsigned length, const int* k, const double* probs) {
    // Either null array throws before anything is written.
    if (k == nullptr || probs == nullptr)
        throw EFatalError("\nError binomest_dump(): no data to output!");
    out << "The Binomial Estimator Graph\nProb\tK";
    // Output stops at length or at the first K of 0, whichever comes first; with k = {3, 5, 0,
    // ...} and length 10, two lines are written.
    for (unsigned i = 0; i < length && k[i] != 0; ++i) out << "\n" << probs[i] << "\t" << k[i];
}
