#pragma once
// Telling the user that a save (or the apply of a place or a person) could not
// write every image: one message per save, never one per file, and never a
// dialog that stops the program until it is answered.
#include <QString>

#include "AppLogic/Data/DataContext.h"

class QMessageBox;
class QWidget;

namespace zt::ui {

struct SaveProblemsText {
    QString text;         // what happened, in one or two sentences
    QString informative;  // the first files by name with their reasons, and what now
    QString details;      // every file by its full path with its reason
};

// The words for one report; the longest list shown outright is `shownFiles`.
SaveProblemsText saveProblemsText(const WriteReport& report, int shownFiles = 6);

// Shows the report over `parent` without blocking; a message still open from
// an earlier save is replaced. The box is named "saveProblemsMessage".
QMessageBox* showSaveProblems(QWidget* parent, const WriteReport& report);

}  // namespace zt::ui
