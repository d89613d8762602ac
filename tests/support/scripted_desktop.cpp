/*
 * Plays the user in tests: boxes and choosers are logged, and a prompt takes the oldest answer
 * from its queue at once. A prompt without an answer does not fail the test there; it returns a
 * refusing, empty or default value and adds a line to unexpected. unconsumed() gathers those
 * lines, boxes never taken and answers never used into one text, so it belongs at the end of a
 * test, after the take_box() calls.
 */
#include "support/scripted_desktop.h"

#include <QPrinter>
#include <QTest>

namespace fumidori::test {

Box ScriptedDesktop::take_box() {
  if (boxes.empty()) {
    // qFail() records the failure but control comes back here, so the caller still needs a box to
    // look at and gets an empty one.
    QTest::qFail("expected a message box, none was shown", __FILE__, __LINE__);
    return {};
  }
  Box box = boxes.front();
  boxes.pop_front();
  return box;
}

QString ScriptedDesktop::unconsumed() const {
  QStringList lines = unexpected;
  for (const Box& box : boxes) {
    // One arg() call with three texts fills all places in a single pass, so a "%1" inside a title
    // or text is not replaced.
    lines << QStringLiteral("unexpected %1 box \"%2\": %3").arg(box.kind, box.title, box.text);
  }
  if (!answers.empty()) lines << QStringLiteral("%1 scripted answer(s) unused").arg(answers.size());
  if (!choices.empty()) lines << QStringLiteral("%1 scripted choice(s) unused").arg(choices.size());
  if (!printers.empty()) lines << QStringLiteral("%1 scripted printer(s) unused").arg(printers.size());
  if (!paths.empty()) lines << QStringLiteral("%1 scripted path(s) unused").arg(paths.size());
  return lines.join(QLatin1Char('\n'));
}

void ScriptedDesktop::information(QWidget*, const QString& title, const QString& text) {
  boxes.push_back({QStringLiteral("information"), title, text});
}

void ScriptedDesktop::warning(QWidget*, const QString& title, const QString& text) {
  boxes.push_back({QStringLiteral("warning"), title, text});
}

void ScriptedDesktop::error(QWidget*, const QString& title, const QString& text) {
  boxes.push_back({QStringLiteral("error"), title, text});
}

bool ScriptedDesktop::question(QWidget*, const QString& title, const QString& text) {
  boxes.push_back({QStringLiteral("question"), title, text});
  // Runs after the box is queued and before the answers are looked at, so the hook can take the
  // box, or push the answer to this very question.
  if (while_asking) while_asking();
  if (answers.empty()) {
    unexpected << QStringLiteral("unscripted question \"%1\": %2").arg(title, text);
    return false;
  }
  const bool answer = answers.front();
  answers.pop_front();
  return answer;
}

// Open, save and folder choosers share one queue, so paths must be scripted in the order the
// choosers appear; `what` only words the message. A scripted empty path and a missing one both
// return empty text, but only the missing one is reported.
QString ScriptedDesktop::next_path(const QString& what) {
  if (paths.empty()) {
    unexpected << QStringLiteral("unscripted %1 chooser").arg(what);
    return {};
  }
  QString path = paths.front();
  paths.pop_front();
  return path;
}

QString ScriptedDesktop::open_file(QWidget*, const QString& title, const QString& folder,
                                   const QString& filter) {
  choosers.append({QStringLiteral("open"), title, folder, filter, {}});
  return next_path(QStringLiteral("open"));
}

QString ScriptedDesktop::save_file(QWidget*, const QString& title, const QString& proposed_path,
                                   const QString& filter, const QString& default_suffix) {
  choosers.append({QStringLiteral("save"), title, proposed_path, filter, default_suffix});
  return next_path(QStringLiteral("save"));
}

QString ScriptedDesktop::choose_folder(QWidget*) {
  choosers.append({QStringLiteral("folder"), {}, {}, {}, {}});
  return next_path(QStringLiteral("folder"));
}

QString ScriptedDesktop::choose_folder_from(QWidget*, const QString& title, const QString& start) {
  choosers.append({QStringLiteral("folder"), title, start, {}, {}});
  return next_path(QStringLiteral("folder"));
}

int ScriptedDesktop::choose(QWidget*, Choice& choice) {
  boxes.push_back({QStringLiteral("choice"), choice.title, choice.text});
  choice_buttons.append(choice.buttons);
  if (while_asking) while_asking();
  if (choices.empty()) {
    unexpected << QStringLiteral("unscripted choice \"%1\": %2").arg(choice.title, choice.text);
    // The caller's choice.checked keeps its value here; only a scripted choice overwrites it.
    return choice.default_button;
  }
  const Chosen chosen = choices.front();
  choices.pop_front();
  choice.checked = chosen.checked;
  return chosen.button;
}

bool ScriptedDesktop::print_setup(QWidget*, QPrinter& printer) {
  // The title field holds the printer's name as it was before the output is turned to a file.
  choosers.append({QStringLiteral("print"), printer.printerName(), {}, {}, {}});
  if (printers.empty()) {
    unexpected << QStringLiteral("unscripted print dialog");
    return false;
  }
  const QString file = printers.front();
  printers.pop_front();
  // A cancelled dialog leaves the printer as the caller set it up.
  if (file.isEmpty()) return false;
  printer.setOutputFormat(QPrinter::PdfFormat);
  printer.setOutputFileName(file);
  return true;
}

bool ScriptedDesktop::open_url(const QUrl& url) {
  // Logged even when open_succeeds makes the call report failure.
  opened_urls.append(url);
  return open_succeeds;
}

bool ScriptedDesktop::open_path(const QString& path) {
  opened_paths.append(path);
  return open_succeeds;
}

}  // namespace fumidori::test
