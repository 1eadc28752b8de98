#pragma once

#include <QString>

// The rules of the Setup stage's last step, without the window: the run-settings field check,
// how many cores the solver gets, and the folders the Solution case is built in.

// The message for a run-settings field whose text is not a positive number (a whole one when
// `wholeNumber`, else a finite one a case file holds), read whole; empty when the text passes.
// `label` names the field.
QString positiveFieldMessage(const QString& text, const QString& label, bool wholeNumber);

struct CoreCountDecision {
    int requested = 1;     // what was asked for, at least 1
    int ideal = 1;         // the machine's threads, at least 1
    int allowedMax = 1;    // one thread is left to the program, at least 1 core
    int cores = 1;         // what the run gets
    int suggestedMax = 0;  // by the mesh's size; 0 when the cell count is unknown
    bool excessive = false;  // more cores asked for than the mesh size warrants
};
CoreCountDecision decideCoreCount(int hardwareThreads, int requested, long long cellCount);

// Removes the folder with everything in it and makes it again; false unless it then exists as
// an empty folder (a plain file in its place, or anything left inside, counts as failure).
bool recreateEmptyFolder(const QString& path);
// Copies the folder with all its files and subfolders; false at the first entry that cannot be
// made or copied, or when the source is not a folder.
bool copyFolderTree(const QString& source, const QString& target);
