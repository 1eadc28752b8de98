#pragma once

#include "solver/stage/chartline.h"

#include <QMap>
#include <QString>
#include <QStringList>

#include <vector>

namespace vrix::solution {

// Every residual of a run by iteration and variable, as the residual table and the progress bar
// read them. Kept in columns, a value per variable and iteration in blocks that never move: a run
// of a million iterations adds a few bytes an iteration, none of it a block of memory of its own,
// and a new row costs the same at any length.
class ResidualHistory {
public:
    bool isEmpty() const { return iterations_.empty(); }
    void clear();
    // The residual of `variable` in `iteration`; the iteration's row is made when it has none.
    void set(int iteration, const QString& variable, double value);
    // The residuals of an iteration by variable: false when it has none.
    bool row(int iteration, QMap<QString, double>* values) const;
    // The rows of the last `count` iterations, as the residual table takes them.
    QMap<int, QMap<QString, double>> lastRows(qsizetype count) const;
    // The iterations that hold a residual of `variable`, in order, with the residual.
    QList<std::pair<int, double>> column(const QString& variable) const;

private:
    struct Cell {
        double value = 0;
        bool present = false;
    };
    qsizetype rowOf(int iteration) const;  // -1 when the iteration has no row
    // A row for an iteration before the last: the rows are laid out again around it.
    qsizetype insertRow(int iteration);
    QMap<QString, double> rowAt(qsizetype row) const;

    BlockList<int> iterations_;  // ascending
    QStringList names_;
    std::vector<BlockList<Cell>> columns_;  // per name, a cell per row
};

}  // namespace vrix::solution
