/*
 * Stores residuals as a sparse table: one ascending list of iterations and, per variable, a column
 * of cells marked present or absent. Writes go through set(), which creates the row and the column
 * it needs; the readers skip absent cells. Every column must stay as long as the iteration list,
 * because one row index addresses them all.
 */
#include "solver/stage/residualhistory.h"

#include <algorithm>
#include <ranges>

namespace vrix::solution {

void ResidualHistory::clear()
{
    iterations_ = {};
    names_.clear();
    columns_.clear();
}

qsizetype ResidualHistory::rowOf(int iteration) const
{
    const qsizetype count = iterations_.size();
    // The newest iteration is found without a search; others take a binary search, which relies on
    // ascending order.
    if (count > 0 && iterations_.back() == iteration)
        return count - 1;
    const auto rows = std::views::iota(qsizetype(0), count);
    const auto at = std::ranges::partition_point(
        rows, [&](qsizetype i) { return iterations_[i] < iteration; });
    return at != rows.end() && iterations_[*at] == iteration ? *at : -1;
}

// Expects an iteration that has no row yet, or it would be listed twice. With rows 1, 2, 5,
// iteration 3 lands at index 2.
qsizetype ResidualHistory::insertRow(int iteration)
{
    BlockList<int> iterations;
    std::vector<BlockList<Cell>> columns(columns_.size());
    qsizetype inserted = -1;
    // Runs one index past the end, so an iteration later than all others would still be placed.
    for (qsizetype i = 0; i <= iterations_.size(); ++i) {
        if (inserted < 0 && (i == iterations_.size() || iterations_[i] > iteration)) {
            inserted = iterations.size();
            iterations.push_back(iteration);
            for (BlockList<Cell>& c : columns)
                c.push_back({});
        }
        if (i == iterations_.size())
            break;
        iterations.push_back(iterations_[i]);
        for (size_t c = 0; c < columns.size(); ++c)
            columns[c].push_back(columns_[c][i]);
    }
    iterations_ = std::move(iterations);
    columns_ = std::move(columns);
    return inserted;
}

void ResidualHistory::set(int iteration, const QString& variable, double value)
{
    qsizetype row = rowOf(iteration);
    if (row < 0 && (iterations_.empty() || iterations_.back() < iteration)) {
        row = iterations_.size();
        iterations_.push_back(iteration);
        for (BlockList<Cell>& c : columns_)
            c.push_back({});
    } else if (row < 0) {
        row = insertRow(iteration);
    }
    qsizetype column = names_.indexOf(variable);
    // The row exists by now, so filling up to the row count gives the new column a cell for it
    // too; the assignment below depends on that.
    if (column < 0) {
        column = names_.size();
        names_.append(variable);
        BlockList<Cell>& cells = columns_.emplace_back();
        for (qsizetype i = 0; i < iterations_.size(); ++i)
            cells.push_back({});
    }
    columns_[size_t(column)][row] = {value, true};
}

QMap<QString, double> ResidualHistory::rowAt(qsizetype row) const
{
    QMap<QString, double> values;
    for (qsizetype c = 0; c < names_.size(); ++c)
        if (const Cell& cell = columns_[size_t(c)][row]; cell.present)
            values.insert(names_[c], cell.value);
    return values;
}

bool ResidualHistory::row(int iteration, QMap<QString, double>* values) const
{
    const qsizetype row = rowOf(iteration);
    if (row < 0)
        return false;
    *values = rowAt(row);
    return true;
}

QMap<int, QMap<QString, double>> ResidualHistory::lastRows(qsizetype count) const
{
    QMap<int, QMap<QString, double>> rows;
    // With 10 rows and a count of 3 this starts at row 7; a count above the size starts at 0.
    for (qsizetype i = std::max<qsizetype>(0, iterations_.size() - count); i < iterations_.size(); ++i)
        rows.insert(iterations_[i], rowAt(i));
    return rows;
}

QList<std::pair<int, double>> ResidualHistory::column(const QString& variable) const
{
    QList<std::pair<int, double>> values;
    const qsizetype column = names_.indexOf(variable);
    if (column < 0)
        return values;
    for (qsizetype i = 0; i < iterations_.size(); ++i)
        if (const Cell& cell = columns_[size_t(column)][i]; cell.present)
            values.append({iterations_[i], cell.value});
    return values;
}

}  // namespace vrix::solution
