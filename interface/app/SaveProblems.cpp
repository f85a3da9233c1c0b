/*
 * Turns a WriteReport into the words of a warning box and shows that box. saveProblemsText
 * separates problems whose file was written (saved but not renamed or moved) from those not saved
 * at all. From these it builds a summary sentence, a bullet list capped at shownFiles followed by
 * a what-now sentence, and a full per-path detail text. showSaveProblems puts those words in a
 * non-modal QMessageBox, replacing any box it showed before.
 */
#include "interface/app/SaveProblems.h"

#include <QLabel>
#include <QMessageBox>
#include <QPointer>

#include <algorithm>

namespace zt::ui {

namespace {

QString fileName(const FileWriteProblem& problem) { return QString::fromStdString(problem.file.filename().string()); }

// The reason as a line of the list: a written file only missed its new name or folder.
QString reasonOf(const FileWriteProblem& problem) {
    const QString reason = QString::fromStdString(problem.reason);
    // A written file gets a prefix. For example, the reason "X" reads "saved, but X".
    return problem.written ? QObject::tr("saved, but %1").arg(reason) : reason;
}

// Example: files 5, notSaved 2 and notMoved 1 give "2 of 5 images could not be saved. 1 other was
// saved but could not be renamed or moved." With files 1 only the singular sentences are used.
// When both counts are 0, the result is empty.
QString summary(int files, int notSaved, int notMoved) {
    QStringList sentences;
    if (notSaved > 0) {
        sentences << (files == 1 ? QObject::tr("The image could not be saved.")
                                 : QObject::tr("%1 of %2 images could not be saved.").arg(notSaved).arg(files));
    }
    if (notMoved > 0) {
        if (files == 1)
            sentences << QObject::tr("The image was saved but could not be renamed or moved.");
        else if (notSaved > 0)
            sentences << (notMoved == 1 ? QObject::tr("1 other was saved but could not be renamed or moved.")
                                        : QObject::tr("%1 others were saved but could not be renamed or moved.")
                                              .arg(notMoved));
        else
            sentences << (notMoved == 1
                              ? QObject::tr("1 of %1 images was saved but could not be renamed or moved.").arg(files)
                              : QObject::tr("%1 of %2 images were saved but could not be renamed or moved.")
                                    .arg(notMoved)
                                    .arg(files));
    }
    return sentences.join(QLatin1Char(' '));
}

QString whatNow(int files, int notSaved, int notMoved) {
    // Only renames or moves failed. notMoved 1 picks the singular, and any other count, including
    // 0 for an empty report, picks the plural.
    if (notSaved == 0)
        return notMoved == 1 ? QObject::tr("Its new details are in the file; it keeps its name and folder.")
                             : QObject::tr("Their new details are in the files; they keep their names and folders.");
    // Every file counted was unsaved, since files is never below the number of problems.
    if (notSaved == files)
        return QObject::tr("Nothing was saved. The images stay in the gallery, so you can save them again once "
                           "the problem is solved.");
    return QObject::tr("The others were saved. Those that were not stay in the gallery, so you can save them again "
                       "once the problem is solved.");
}

}  // namespace

SaveProblemsText saveProblemsText(const WriteReport& report, int shownFiles) {
    const int problems = static_cast<int>(report.problems.size());
    const int notMoved = static_cast<int>(std::count_if(report.problems.begin(), report.problems.end(),
                                                        [](const FileWriteProblem& p) { return p.written; }));
    const int notSaved = problems - notMoved;
    // A report never counts fewer files than it has problems.
    const int files = std::max(static_cast<int>(report.files), problems);

    SaveProblemsText words;
    words.text = summary(files, notSaved, notMoved);
    QStringList lines;
    // Example: 12 problems with shownFiles 10 list the first 10 files, then "• and 2 more (see the
    // details)".
    for (int i = 0; i < problems && i < shownFiles; ++i)
        lines << QStringLiteral("• %1: %2").arg(fileName(report.problems[i]), reasonOf(report.problems[i]));
    if (problems > shownFiles) lines << QObject::tr("• and %1 more (see the details)").arg(problems - shownFiles);
    // A blank line separates the list from the what-now sentence. With no problems, the text
    // starts with that blank line.
    words.informative = lines.join(QLatin1Char('\n')) + QStringLiteral("\n\n") + whatNow(files, notSaved, notMoved);
    QStringList details;
    // The details list every problem, not only the shown ones: the full path, then the reason
    // indented on the next line.
    for (const FileWriteProblem& problem : report.problems)
        details << QStringLiteral("%1\n    %2").arg(QString::fromStdString(problem.file.string()), reasonOf(problem));
    words.details = details.join(QLatin1Char('\n'));
    return words;
}

QMessageBox* showSaveProblems(QWidget* parent, const WriteReport& report) {
    // Remembers the last box shown. The QPointer turns null once that box is deleted, for example
    // after it closes with WA_DeleteOnClose.
    static QPointer<QMessageBox> shown;
    if (shown) {
        // The previous box is closed and deleted, so only the newest report stays on screen.
        shown->close();
        shown->deleteLater();
    }
    const SaveProblemsText words = saveProblemsText(report);
    auto* box = new QMessageBox(parent);
    box->setObjectName(QStringLiteral("saveProblemsMessage"));
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setIcon(QMessageBox::Warning);
    box->setWindowTitle(QObject::tr("Saving images"));
    // File names are shown as they are, never read as markup.
    box->setTextFormat(Qt::PlainText);
    box->setText(words.text);
    box->setInformativeText(words.informative);
    // What happened stands out; the list gets room for a name and its reason on one line.
    if (auto* summary = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"))) {
        QFont font = summary->font();
        font.setBold(true);
        summary->setFont(font);
    }
    if (auto* informative = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel"))) {
        informative->setTextFormat(Qt::PlainText);
        // Roughly 56 average characters wide.
        informative->setMinimumWidth(informative->fontMetrics().averageCharWidth() * 56);
    }
    box->setDetailedText(words.details);
    box->setStandardButtons(QMessageBox::Ok);
    // The user may go on working with the message open.
    box->setWindowModality(Qt::NonModal);
    box->show();
    box->raise();
    box->activateWindow();
    shown = box;
    return box;
}

}  // namespace zt::ui
