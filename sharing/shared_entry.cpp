/*
 * Brings remarks written by other teachers into this data file, by way of a workbook that goes out
 * and comes back or straight from another data file. Writing the workbook puts a hidden key beside
 * each remark, and reading it back uses that key to tell whose remark it is. Both ways give a list
 * of SharedRemark, the form merge_shared takes. That step can refuse the whole list; after that it
 * refuses single rows, fills empty remarks and turns differing ones into suggestions. Reading
 * never changes a data file; only the merge writes, in one transaction.
 */
#include "sharing/shared_entry.h"

#include <xlsxwriter.h>

#include <QHash>
#include <QSet>
#include <QUrl>
#include <algorithm>

#include "assistant/name_masking.h"
#include "domain/workbook_key.h"
#include "editing/frames.h"
#include "editing/remarks.h"
#include "export/workbook_file.h"
#include "review/review_round.h"
#include "roster/roster.h"
#include "store/backup_queue.h"
#include "store/connection.h"
#include "store/data_file.h"
#include "store/database.h"
#include "store/outside_file.h"
#include "textfiles/cells.h"
#include "textfiles/xlsx.h"

namespace fumidori {

namespace {

// Rows count from 0 here, so the title, the note and the headings are rows 1, 2 and 3 in Excel,
// and the first student is in row 4.
constexpr lxw_row_t TITLE_ROW = 0;
constexpr lxw_row_t NOTE_ROW = 1;
constexpr lxw_row_t HEADING_ROW = 2;
// The reader finds the key columns by this text. If it changes, workbooks already handed out are
// no longer recognised.
const QString KEY_HEADING = QStringLiteral("キー:");

// "目安 120〜250字・枠 35字×5行"
QString heading_note(const ShareRequest& request, const Frame& frame) {
  // Either part may be missing, and with neither the result is empty. One limit is enough to show
  // both: a minimum of 0 and a maximum of 250 give "目安 0〜250字".
  QStringList parts;
  if (request.min_length > 0 || request.max_length > 0) {
    parts << QStringLiteral("目安 %1〜%2字").arg(request.min_length).arg(request.max_length);
  }
  if (frame.chars > 0) parts << QStringLiteral("枠 %1字×%2行").arg(frame.chars).arg(frame.lines);
  return parts.join(QStringLiteral("・"));
}

// The subject 国語 without a writer gives "分担入力（国語）"; with a writer, "・" and the name follow the
// subject.
QString reviewer_of(const QString& subject, const QString& writer) {
  return QStringLiteral("分担入力（") + subject +
         (writer.isEmpty() ? QString() : QStringLiteral("・") + writer) + QStringLiteral("）");
}

}  // namespace

// Makes one sheet per class: number, name, then a remark and its character count for each subject,
// then one hidden key column per subject. Any failure ends the export, and no workbook with only
// some of the classes is reported as done.
ExportResult write_share_workbook(const DataFile& data, const QString& path,
                                  const ShareRequest& request) {
  // Goes into every key, so that merge_shared can tell a workbook that came from another data
  // file.
  const QString file_id = data_file_id(data);
  const Frames frames = frames_from_json(read_config(data, FRAMES_KEY).value_or(QString()));
  WorkbookFile file(path);
  if (!file.failure().isEmpty()) return ExportResult::failed(file.failure());
  lxw_workbook* wb = file.book();
  lxw_format* title = title_format(wb);
  lxw_format* header = heading_format(wb);
  format_set_text_wrap(header);
  lxw_format* note = workbook_add_format(wb);
  format_set_font_color(note, 0x4A5568);
  // The rows' cells are unlocked, so that Excel sorts them on the protected sheet; the title and
  // the headings stay locked.
  lxw_format* plain = workbook_add_format(wb);
  format_set_unlocked(plain);
  format_set_align(plain, LXW_ALIGN_VERTICAL_TOP);
  format_set_border(plain, LXW_BORDER_THIN);
  lxw_format* remark = workbook_add_format(wb);
  format_set_unlocked(remark);
  format_set_text_wrap(remark);
  format_set_align(remark, LXW_ALIGN_VERTICAL_TOP);
  format_set_border(remark, LXW_BORDER_THIN);
  format_set_bg_color(remark, 0xFFFFFF);
  lxw_format* count = workbook_add_format(wb);
  format_set_unlocked(count);
  format_set_align(count, LXW_ALIGN_CENTER);
  format_set_align(count, LXW_ALIGN_VERTICAL_TOP);
  format_set_border(count, LXW_BORDER_THIN);
  format_set_bg_color(count, 0xF1F2F6);

  SheetNamer namer;
  for (const ClassRow& c : request.classes) {
    const QString name = namer.next(c.class_name);
    lxw_worksheet* ws = workbook_add_worksheet(wb, name.toUtf8().constData());
    // The library returns null for a sheet name it does not accept, such as one already used in
    // the workbook.
    if (ws == nullptr) {
      file.abandon();
      return ExportResult::failed(QStringLiteral("シート名「") + name +
                                  QStringLiteral("」を作成できませんでした。"));
    }
    // Only the first error is kept. The sheet is written to its end and the error is looked at
    // once, after the last call, so each call that can fail goes through check.
    lxw_error refused = LXW_NO_ERROR;
    const auto check = [&](lxw_error result) {
      if (result != LXW_NO_ERROR && refused == LXW_NO_ERROR) refused = result;
    };
    const auto text = [&](lxw_row_t r, int col, const QString& value, lxw_format* format) {
      // A blank cell still carries its format, so an empty remark field keeps its border and stays
      // unlocked for typing.
      if (value.isEmpty()) {
        check(worksheet_write_blank(ws, r, static_cast<lxw_col_t>(col), format));
      } else {
        check(worksheet_write_string(ws, r, static_cast<lxw_col_t>(col), value.toUtf8().constData(),
                                     format));
      }
    };
    // The requested subjects that this class's school type has, in the order of the request. The
    // list can be empty, and the sheet then holds only numbers and names.
    const QStringList subjects = [&] {
      QStringList kept;
      for (const QString& s : request.subjects) {
        if (subjects_for(c.school_type).contains(s)) kept << s;
      }
      return kept;
    }();
    // With three subjects the remarks are in columns 2, 4 and 6, the counts in 3, 5 and 7, and the
    // keys in 8 to 10.
    const int key_start = 2 + 2 * static_cast<int>(subjects.size());
    check(worksheet_set_row(ws, TITLE_ROW, 28, nullptr));
    text(TITLE_ROW, 0,
         QStringLiteral("分担入力用 所見（%1 %2）[%3]　記入: %4")
             .arg(year_label(request.school_year), request.term, c.class_name,
                  request.writer.isEmpty() ? QStringLiteral("（未記入）") : request.writer),
         title);
    text(NOTE_ROW, 0,
         QStringLiteral("白い欄に所見を書いてください。すでに書かれている所見は、直してもかまいませ"
                        "ん。書き終えたら保存して、担任の先生に返してください。"),
         note);
    check(worksheet_set_row(ws, HEADING_ROW, 36, nullptr));
    text(HEADING_ROW, 0, QStringLiteral("番号"), header);
    text(HEADING_ROW, 1, QStringLiteral("氏名"), header);
    for (int i = 0; i < subjects.size(); ++i) {
      // The note goes below a line break because the reader takes only the heading's first line as
      // the subject.
      const QString extra = heading_note(request, frame_for(frames, c.school_type, subjects[i]));
      text(HEADING_ROW, 2 + 2 * i,
           subjects[i] + (extra.isEmpty() ? QString() : QStringLiteral("\n") + extra), header);
      text(HEADING_ROW, 3 + 2 * i, QStringLiteral("字数"), header);
      text(HEADING_ROW, key_start + i, KEY_HEADING + subjects[i], header);
    }
    const QList<StudentRow> students = load_students(data, c.id);
    for (qsizetype s = 0; s < students.size(); ++s) {
      const StudentRow& student = students[s];
      const auto at = static_cast<lxw_row_t>(HEADING_ROW + 1 + s);
      QStringList remarks;
      int lines = 1;
      for (const QString& subject : subjects) {
        // The stripped text goes into the cell and also into the key's fingerprint. Both must come
        // from the same text, or a remark nobody touched would look changed when it returns.
        const QString written =
            strip(find_remark(data, {student.id, request.term, subject}).value_or(QString()));
        remarks << written;
        lines = std::max(lines, remark_lines(written));
      }
      // Room for a remark being typed, and for the one already there.
      check(worksheet_set_row(ws, at, std::min(409.0, std::max(4, lines + 1) * 15.0), nullptr));
      // A number is written as a number so that Excel sorts 10 after 9; as text it would come
      // before. Anything that is not a number stays text.
      bool is_number = false;
      const double number = student.attendance_number.toDouble(&is_number);
      if (is_number) {
        check(worksheet_write_number(ws, at, 0, number, plain));
      } else {
        text(at, 0, student.attendance_number, plain);
      }
      text(at, 1, student.student_name, plain);
      for (int i = 0; i < subjects.size(); ++i) {
        const auto col = static_cast<lxw_col_t>(2 + 2 * i);
        text(at, col, remarks[i], remark);
        // Counts in Excel too, as the writer types.
        char cell[16] = {};
        lxw_rowcol_to_cell(cell, at, col);
        // For the first student's first subject the cell is C4 and the formula "=LEN(C4)".
        const QByteArray formula = QByteArray("=LEN(") + cell + ")";
        // The library does not calculate formulas, so the count is stored with it, for programs
        // that show the saved value without calculating.
        check(worksheet_write_formula_num(ws, at, static_cast<lxw_col_t>(col + 1),
                                          formula.constData(), count,
                                          static_cast<double>(remarks[i].size())));
        // Each key names one remark completely: data file, year, class, student, term, subject,
        // the text's fingerprint and the writer. The row's position plays no part, so the rows may
        // be sorted.
        text(at, key_start + i,
             workbook_key_text({file_id, request.school_year, c.id, student.id, request.term,
                                subjects[i], remark_fingerprint(remarks[i]), request.writer}),
             plain);
      }
    }
    check(worksheet_set_column(ws, 0, 0, 6, nullptr));
    check(worksheet_set_column(ws, 1, 1, 14, nullptr));
    for (int i = 0; i < subjects.size(); ++i) {
      check(worksheet_set_column(ws, static_cast<lxw_col_t>(2 + 2 * i),
                                 static_cast<lxw_col_t>(2 + 2 * i), 50, nullptr));
      check(worksheet_set_column(ws, static_cast<lxw_col_t>(3 + 2 * i),
                                 static_cast<lxw_col_t>(3 + 2 * i), 6, nullptr));
    }
    // Without subjects there are no key columns, and the range below would run backwards, from
    // column 2 to column 1.
    if (!subjects.isEmpty()) {
      lxw_row_col_options hidden{};
      hidden.hidden = LXW_TRUE;
      check(worksheet_set_column_opt(ws, static_cast<lxw_col_t>(key_start),
                                     static_cast<lxw_col_t>(key_start + subjects.size() - 1), 24,
                                     nullptr, &hidden));
      // 30 students give row 2 + 30 = 32, the last one. An empty class gives row 3, so that the
      // range still has one row under the headings.
      const auto last =
          static_cast<lxw_row_t>(HEADING_ROW + std::max<qsizetype>(1, students.size()));
      // The range takes in the hidden key columns on purpose: sorting then moves each key together
      // with its remark. A range that ended before them would leave the keys behind, beside other
      // students.
      check(worksheet_autofilter(ws, HEADING_ROW, 0, last,
                                 static_cast<lxw_col_t>(key_start + subjects.size() - 1)));
    }
    // Keeps the three top rows and the number and name columns in view while scrolling.
    worksheet_freeze_panes(ws, HEADING_ROW + 1, 2);
    lxw_protection protection{};
    protection.sort = LXW_TRUE;
    protection.autofilter = LXW_TRUE;
    protection.format_rows = LXW_TRUE;
    protection.format_columns = LXW_TRUE;
    worksheet_protect(ws, nullptr, &protection);
    worksheet_set_landscape(ws);
    worksheet_set_paper(ws, 9);
    // One page wide; the 0 leaves the height open, so a long class runs on to further pages.
    worksheet_fit_to_pages(ws, 1, 0);
    check(worksheet_repeat_rows(ws, HEADING_ROW, HEADING_ROW));
    // One refused value gives up the whole workbook, including the classes already written to it.
    if (refused != LXW_NO_ERROR) {
      file.abandon();
      return ExportResult::failed(
          QStringLiteral("「") + c.class_name +
          QStringLiteral("」のシートに書き込めない値がありました。\n詳細: ") + lxw_reason(refused));
    }
  }
  // A workbook needs at least one sheet, and without classes the loop has added none.
  if (request.classes.isEmpty()) workbook_add_worksheet(wb, "Sheet1");
  if (const QString failure = file.finish(); !failure.isEmpty()) {
    return ExportResult::failed(failure);
  }
  return {true, {}, {}};
}

namespace {

// The term a sheet was written for, as its title (locked on the sheet) names it: "分担入力用 所見
// （2026年度 2学期）[5年1組]…". Empty when the title names none.
QString term_of_title(const XlsxSheet& sheet) {
  if (sheet.rows.isEmpty()) return {};
  const RosterRow& first = sheet.rows.first();
  // The first row held need not be row 1 of the sheet, and only row 1 is the title.
  if (first.number != 1) return {};
  const QString title = cell_text(first.at(0));
  // Takes what stands between the first "（" and the next "）", here "2026年度 2学期". Split at the
  // space, it must hold a term as a whole word.
  const QString within = title.section(QStringLiteral("（"), 1).section(QStringLiteral("）"), 0, 0);
  for (const QString& term : TERMS) {
    if (within.split(QLatin1Char(' ')).contains(term)) return term;
  }
  return {};
}

}  // namespace

// Reads the bytes alone and looks nothing up in a data file; whether the students and classes
// exist is for merge_shared to say. A cell that cannot be taken goes to unreadable with its place,
// and the other cells are still read.
SharedWorkbook read_share_workbook(const QByteArray& bytes, const std::function<bool()>& stopped) {
  SharedWorkbook result;
  QList<XlsxSheet> sheets;
  // Thrown from the progress callback, as the way to leave read_xlsx_sheets in the middle. It is
  // caught just below and does not leave this function.
  struct Stopped {};
  try {
    sheets = read_xlsx_sheets(bytes, [&](int, int) {
      if (stopped && stopped()) throw Stopped{};
    });
  } catch (const RosterFileError& e) {
    result.problem = e.message();
    return result;
  } catch (const Stopped&) {
    result.stopped = true;
    return result;
  }
  // Becomes true with the first sheet that has the headings. Sheets without them, such as one the
  // writer added, are passed over.
  bool ours = false;
  for (const XlsxSheet& sheet : sheets) {
    int heading_row = -1;
    QHash<QString, int> subject_at;  // subject → its column
    QHash<QString, int> key_at;      // subject → its key's column
    int name_at = -1;
    // The headings need not be in the third row: the first 20 rows held are searched, and the
    // first with both a key heading and the name heading is taken.
    for (int r = 0; r < sheet.rows.size() && r < 20 && heading_row < 0; ++r) {
      QHash<QString, int> subjects, keys;
      int name = -1;
      for (const auto& [column, cell] : sheet.rows[r].cells) {
        if (cell.kind != Cell::Kind::Text) continue;
        // "国語\n目安 120〜250字" gives "国語", the same name that follows "キー:" in the key's heading.
        const QString first = cell.text.section(QLatin1Char('\n'), 0, 0).trimmed();
        if (first.startsWith(KEY_HEADING)) {
          keys.insert(first.mid(KEY_HEADING.size()), column);
        } else if (first == QStringLiteral("氏名")) {
          name = column;
        } else {
          // Takes in 番号 and 字数 too. They do no harm to the lookup, which asks only for the names
          // found in the key headings.
          subjects.insert(first, column);
        }
      }
      if (!keys.isEmpty() && name >= 0) {
        heading_row = r;
        key_at = keys;
        subject_at = subjects;
        name_at = name;
      }
    }
    if (heading_row < 0) continue;
    ours = true;
    // The sheet is for one term; a key edited to another would write into a term the writer
    // never saw.
    QString sheet_term = term_of_title(sheet);
    for (int r = heading_row + 1; r < sheet.rows.size(); ++r) {
      // Asked again every 256 rows. What has been read so far is dropped, so a stopped read never
      // hands over part of a workbook.
      if (stopped && r % 256 == 0 && stopped()) {
        result.remarks.clear();
        result.unreadable.clear();
        result.stopped = true;
        return result;
      }
      const RosterRow& row = sheet.rows[r];
      const QString where = QStringLiteral("シート「%1」の%2行目").arg(sheet.name).arg(row.number);
      for (auto it = key_at.cbegin(); it != key_at.cend(); ++it) {
        const QString key_text = cell_text(row.at(it.value()));
        // A row without a key, such as a note typed under the list, is passed over without a
        // message.
        if (key_text.trimmed().isEmpty()) continue;
        const QString here = where + QStringLiteral("（") + it.key() + QStringLiteral("）");
        const auto key = read_workbook_key(key_text);
        const int text_at = subject_at.value(it.key(), -1);
        // The key must name the subject of its own column, so a key copied across from another
        // subject's column is not taken. A key column without a matching remark column is refused
        // as well.
        if (!key || key->older || key->subject != it.key() || text_at < 0) {
          result.unreadable << here + QStringLiteral("：行の見えない印が壊れています");
          continue;
        }
        // When the title names no term, the first key of the sheet that can be read decides it,
        // and the later ones must agree.
        if (sheet_term.isEmpty()) sheet_term = key->term;
        if (key->term != sheet_term) {
          result.unreadable << here + QStringLiteral(
                                          "：このシートは%1の分担入力用ですが、行の見えない印が"
                                          "「%2」になっています")
                                          .arg(sheet_term, key->term);
          continue;
        }
        const Cell& cell = row.at(text_at);
        // Such a cell is reported; read as empty, it would be dropped later without a word.
        if (cell.unreadable) {
          result.unreadable << here + QStringLiteral("：値のない式です");
          continue;
        }
        const QString text = strip(cell_text(cell));
        const QString name = strip(cell_text(row.at(name_at)));
        QString problem = outside_text_problem(QStringLiteral("所見"), text);
        if (problem.isEmpty()) problem = outside_text_problem(QStringLiteral("氏名"), name);
        // The writer's name is taken from the key, so it comes from the workbook too and has to
        // pass the same rules as the visible texts.
        if (problem.isEmpty())
          problem = outside_text_problem(QStringLiteral("記入する先生の名前"), key->writer);
        if (!problem.isEmpty()) {
          result.unreadable << here + QStringLiteral("：") + problem;
          continue;
        }
        // The values are matched to the members by position, so this order must follow the
        // declaration of SharedRemark. Empty remarks are passed on too, and merge_shared skips
        // them.
        result.remarks << SharedRemark{key->file_id,
                                       key->school_year,
                                       key->class_id,
                                       key->student_id,
                                       key->term,
                                       key->subject,
                                       key->writer,
                                       name,
                                       text,
                                       here,
                                       key->fingerprint};
      }
    }
  }
  // Different from a workbook of the right kind with nothing filled in, which gives no problem and
  // only empty remarks.
  if (!ours) {
    result.problem = QStringLiteral(
        "分担入力用Excelではありません（「氏名」と見えない「キー:」の列が見つかりません）。"
        "「📤 分担入力用Excel」で書き出したファイルを選んでください。");
  }
  return result;
}

// Runs through the remarks twice: first to refuse the whole list, then to place each one. A remark
// that already has text here is never overwritten; a differing text becomes a suggestion beside
// it. Rows that cannot be placed are named in not_placed and do not stop the others.
ShareMerge merge_shared(const DataFile& data, const QList<SharedRemark>& remarks, int school_year,
                        const QDate& day) {
  ShareMerge merge;
  const QString this_file = data_file_id(data);
  const QList<ClassRow> classes = load_classes(data);
  QHash<std::int64_t, ClassRow> class_of;
  for (const ClassRow& c : classes) class_of.insert(c.id, c);
  // Each class's students by id, loaded when the first remark of that class comes up.
  QHash<std::int64_t, QHash<std::int64_t, StudentRow>> students;

  // The whole file first: another data file, another year or a class that is gone take nothing.
  for (const SharedRemark& r : remarks) {
    // Rows with an empty remark are checked here as well, so even a workbook nobody filled in is
    // refused if it belongs to another file.
    if (r.file_id != this_file) {
      merge.problem = QStringLiteral(
          "このファイルは、別のデータファイルから書き出したものです。"
          "何も取り込んでいません。");
      return merge;
    }
    if (r.school_year != school_year) {
      merge.problem = QStringLiteral(
                          "このファイルは%1に書き出したものです（今のデータは%2）。何"
                          "も取り込んでいません。")
                          .arg(year_label(r.school_year), year_label(school_year));
      return merge;
    }
    if (!class_of.contains(r.class_id)) {
      merge.problem = QStringLiteral("このファイルのクラス（") + r.where +
                      QStringLiteral("）は、もう登録されていません。何も取り込んでいません。");
      return merge;
    }
  }

  QList<ReturnedRow> suggestions;
  // The fills and the suggestions are one change: if either fails, neither is in the file.
  Connection db(data, Connection::Mode::Write);
  // If a remark has more than one row, the one with the lowest id counts, as in find_remark.
  Statement find = db.prepare(QStringLiteral(
      "SELECT id, final_text FROM shoken_records WHERE student_id = ? AND term = ? AND "
      "subject_name = ? ORDER BY id LIMIT 1"));
  Statement update = db.prepare(QStringLiteral(
      "UPDATE shoken_records SET final_text = ?, updated_at = CURRENT_TIMESTAMP WHERE id = ?"));
  Statement insert = db.prepare(QStringLiteral(
      "INSERT INTO shoken_records (student_id, term, subject_name, final_text) VALUES (?, ?, ?, "
      "?)"));
  Statement class_of_student =
      db.prepare(QStringLiteral("SELECT class_id FROM students WHERE id = ?"));
  // One row per remark and writer: a workbook with the same key on many rows gives one, and the
  // others are named.
  QSet<QString> seen;
  for (const SharedRemark& r : remarks) {
    const QString& where = r.where;
    const QString& exported_fp = r.exported_fingerprint;
    if (r.text.isEmpty()) continue;
    const ClassRow& c = class_of[r.class_id];
    if (!students.contains(c.id)) {
      QHash<std::int64_t, StudentRow> of_class;
      for (const StudentRow& s : load_students(data, c.id)) of_class.insert(s.id, s);
      students.insert(c.id, of_class);
    }
    const auto student = students[c.id].constFind(r.student_id);
    if (student == students[c.id].cend()) {
      class_of_student.reset();
      class_of_student.bind(1, r.student_id);
      // Only for the message: it tells a student who is now in another class from one who is gone
      // from the roster.
      if (class_of_student.step()) {
        const ClassRow other = class_of.value(class_of_student.integer(0));
        merge.not_placed << where + QStringLiteral("：別のクラス（%1）の児童・生徒の行です")
                                        .arg(other.class_name);
      } else {
        merge.not_placed << where + QStringLiteral("：この児童・生徒はもう名簿にいません");
      }
      continue;
    }
    // The key alone is not enough. If the name beside it belongs to someone else, name and key
    // have come apart, and the remark could land on the wrong student.
    if (!same_name(r.name, student->student_name)) {
      merge.not_placed << where + QStringLiteral("：氏名「%1」が名簿の「%2」と合いません")
                                      .arg(r.name, strip(student->student_name));
      continue;
    }
    if (!TERMS.contains(r.term) || !subjects_for(c.school_type).contains(r.subject)) {
      merge.not_placed << where + QStringLiteral("：学期か教科がこのクラスにありません");
      continue;
    }
    // The separator keeps the parts distinct: without one, "1" and "23" would give the same key as
    // "12" and "3".
    const QString remark_key =
        QStringList{QString::number(r.student_id), r.term, r.subject, r.writer}.join(QChar(0));
    if (seen.contains(remark_key)) {
      merge.not_placed << where + QStringLiteral(
                                      "：同じ児童・生徒と教科の所見が前の行にもあるため、"
                                      "取り込んでいません");
      continue;
    }
    // Marked only after the roster checks, so an empty or refused row does not keep a later good
    // row for the same remark from being taken.
    seen.insert(remark_key);
    if (!merge.subjects.contains(r.subject)) merge.subjects << r.subject;
    // Left as it was written out: nothing to take.
    if (!exported_fp.isEmpty() && remark_fingerprint(r.text) == exported_fp) {
      // Decided before the data file is looked at. If the homeroom teacher has corrected the
      // remark since the export, the old wording is not offered back as a suggestion.
      ++merge.same;
      continue;
    }
    // The statement still holds the previous row's result and has to be reset before new values
    // are bound.
    find.reset();
    find.bind(1, r.student_id).bind(2, r.term).bind(3, r.subject);
    const bool has_row = find.step();
    const std::int64_t row_id = has_row ? find.integer(0) : 0;
    // A missing row, a null text and a text of blanks all count as empty, and so may be filled.
    const QString current = has_row && !find.is_null(1) ? strip(find.text(1)) : QString();
    if (current.isEmpty()) {
      // An existing row is filled in place; inserting a second one would leave two rows for the
      // same remark, and only the first is read.
      if (has_row) {
        update.reset();
        update.bind(1, r.text).bind(2, row_id).run();
      } else {
        insert.reset();
        insert.bind(1, r.student_id).bind(2, r.term).bind(3, r.subject).bind(4, r.text).run();
      }
      ++merge.filled;
      continue;
    }
    if (current == r.text) {
      ++merge.same;
      continue;
    }
    // Against the remark as it was written out, so that the bar says when the homeroom teacher
    // changed it since; that text is known only while the remark is still the same.
    const QString current_fp = remark_fingerprint(current);
    // Remarks from another data file carry no fingerprint. They are measured against the remark as
    // it is now, so its text is always known for them.
    const QString fingerprint = exported_fp.isEmpty() ? current_fp : exported_fp;
    ReturnedRow suggestion;
    suggestion.key = {this_file, r.school_year, r.class_id,  r.student_id,
                      r.term,    r.subject,     fingerprint, r.writer};
    suggestion.exported_text = fingerprint == current_fp ? current : QString();
    suggestion.proposal = r.text;
    suggestion.reviewer = reviewer_of(r.subject, r.writer);
    // The name as the roster has it, which may be written differently from the one in the
    // workbook.
    suggestion.name = student->student_name;
    suggestion.sheet = where;
    suggestions << suggestion;
  }
  if (!suggestions.isEmpty()) {
    // Uses the same connection as the fills, so it is part of the same transaction. A suggestion
    // that was already there counts as the same, and those refused or not found join not_placed.
    const ImportResult added = add_suggestions(db, this_file, suggestions, day);
    merge.suggested = added.added;
    merge.same += added.already;
    merge.not_placed << added.refused << added.not_found;
  }
  db.commit();
  // Comes after the commit, so that the backup can hold the new remarks. When nothing was filled
  // or suggested, no backup is asked for.
  if (merge.filled > 0 || merge.suggested > 0)
    BackupQueue::instance().request(data, QStringLiteral("save"));
  return merge;
}

// 12 filled and 3 suggested in two subjects give "12 件を新しく入れ、3 件を提案として表示します（国語・算数）。" The lines on
// unchanged and refused rows appear only when there are some.
QString merge_summary(const ShareMerge& merge) {
  QString text = QStringLiteral("%1 件を新しく入れ、%2 件を提案として表示します")
                     .arg(merge.filled)
                     .arg(merge.suggested);
  if (!merge.subjects.isEmpty()) {
    text += QStringLiteral("（") + merge.subjects.join(QStringLiteral("・")) + QStringLiteral("）");
  }
  text += QStringLiteral("。");
  if (merge.same > 0) {
    text += QStringLiteral("\n同じ所見の %1 件は、そのままにしました。").arg(merge.same);
  }
  if (!merge.not_placed.isEmpty()) {
    text +=
        QStringLiteral("\n\n次の行は取り込めませんでした。\n") + first_rows_of(merge.not_placed);
  }
  return text;
}

namespace {

// The most bytes MAX_OUTSIDE_TEXT characters take in UTF-8: a longer cell is over the limit
// whatever it holds, and is never read whole.
constexpr int OUTSIDE_TEXT_BYTES = 4 * MAX_OUTSIDE_TEXT;

// A text column of another file, cut one byte past OUTSIDE_TEXT_BYTES (as bytes: a NUL ends no
// text here).
QString bounded(const char* column) {
  // On a BLOB substr counts bytes, not characters. The one extra byte lets outside_text tell a
  // text that was cut from one exactly at the limit. The column goes into the SQL as it stands, so
  // it must be a name written in this code and never a value from a file.
  return QStringLiteral("substr(CAST(%1 AS BLOB), 1, %2)")
      .arg(QLatin1String(column))
      .arg(OUTSIDE_TEXT_BYTES + 1);
}

// A text from another file, or why it is not taken: the rules of every text from outside
// (its length, no control character), told after what the text is.
struct OutsideText {
  QString text;
  QString problem;
};
OutsideText outside_text(const Statement& st, int column) {
  // The size is checked on the raw bytes before decoding, since a cut text may end in the middle
  // of a character. The problem is worded to follow a noun: callers put 番号 or 氏名 before it.
  const QByteArrayView bytes = st.utf8(column);
  if (bytes.size() > OUTSIDE_TEXT_BYTES)
    return {{}, QStringLiteral("が長すぎます（%L1字まで）").arg(MAX_OUTSIDE_TEXT)};
  QString text = QString::fromUtf8(bytes);
  QString problem = outside_text_problem(QString(), text);
  if (!problem.isEmpty()) return {{}, problem};
  return {std::move(text), {}};
}

std::optional<QString> other_file_problem_in(Connection& db, int school_year) {
  // The tables are checked first because the reading of the year, and every query after it, counts
  // on them. An empty result means the file can be used.
  if (auto problem = outside_schema_problem(db)) return problem;
  const int year = school_year_or_guess(db, QDate::currentDate());
  if (year != school_year) {
    return QStringLiteral(
               "このデータファイルは%1のものです（今のデータは%2）。何も取り込んでいません。")
        .arg(year_label(year), year_label(school_year));
  }
  return std::nullopt;
}

}  // namespace

// Makes the check on a connection of its own. remarks_of_other_file repeats it on the connection
// it reads with, so it does not depend on this having been called.
std::optional<QString> other_file_problem(const DataFile& other, int school_year) {
  Connection db(other);
  return other_file_problem_in(db, school_year);
}

// Ids in the other file mean nothing here. Classes are therefore matched by school type and name,
// students by number and name, and the remarks returned carry this file's ids.
OtherFileRemarks remarks_of_other_file(const DataFile& data, const DataFile& other,
                                       const QString& term, const QStringList& subjects,
                                       int school_year) {
  OtherFileRemarks result;
  const QString this_file = data_file_id(data);
  // TheirClass points into this list, so it must stay alive and unchanged until the function ends.
  const QList<ClassRow> mine = load_classes(data);
  Connection db(other);
  if (auto problem = other_file_problem_in(db, school_year)) {
    result.problem = *problem;
    return result;
  }

  // Their classes that this file has too.
  struct TheirClass {
    QString name;
    QString writer;
    const ClassRow* mine = nullptr;
  };
  QList<std::int64_t> class_order;
  QHash<std::int64_t, TheirClass> classes;
  {
    Statement st = db.prepare(
        QStringLiteral("SELECT id, %1, %2, %3 FROM classes ORDER BY id")
            .arg(bounded("class_name"), bounded("school_type"), bounded("teacher_name")));
    while (st.step()) {
      const OutsideText name = outside_text(st, 1);
      const OutsideText type = outside_text(st, 2);
      const OutsideText teacher = outside_text(st, 3);
      if (!name.problem.isEmpty() || !type.problem.isEmpty()) continue;  // matches none of ours
      // The school type must be equal as it stands; class names are compared without the blanks
      // around them. A class with no match here is left out without a message.
      const auto match = std::find_if(mine.cbegin(), mine.cend(), [&](const ClassRow& c) {
        return c.school_type == type.text && strip(c.class_name) == strip(name.text);
      });
      if (match == mine.cend() || classes.contains(st.integer(0))) continue;
      const QString writer = strip(teacher.text);
      // A class without a teacher's name still needs a writer for the suggestion to show, and gets
      // "ほかの先生".
      classes.insert(st.integer(0), {name.text,
                                     writer.isEmpty() ? QStringLiteral("ほかの先生")
                                                      : writer + QStringLiteral("先生"),
                                     &*match});
      // QHash keeps no order, so the ids are listed apart to give the results in the order of the
      // query.
      class_order << st.integer(0);
    }
  }

  // Their students of those classes.
  struct TheirStudent {
    std::int64_t id = 0;
    QString number;
    QString name;
    QString problem;  // the number or name cannot be read
  };
  QHash<std::int64_t, QList<TheirStudent>> students;
  QSet<std::int64_t> wanted;
  {
    Statement st =
        db.prepare(QStringLiteral("SELECT id, class_id, %1, %2 FROM students ORDER BY id")
                       .arg(bounded("attendance_number"), bounded("student_name")));
    while (st.step()) {
      const std::int64_t class_id = st.integer(1);
      if (!classes.contains(class_id)) continue;
      const OutsideText number = outside_text(st, 2);
      const OutsideText name = outside_text(st, 3);
      TheirStudent student{st.integer(0), number.text, name.text, {}};
      // When both number and name are unreadable, the message is about the name.
      if (!number.problem.isEmpty()) student.problem = QStringLiteral("番号") + number.problem;
      if (!name.problem.isEmpty()) student.problem = QStringLiteral("氏名") + name.problem;
      students[class_id] << student;
      // The remarks query below covers the whole file; this set limits it to the students of
      // matched classes.
      wanted.insert(student.id);
    }
  }

  // Their remarks of the term: the first row of each student and subject, as find_remark reads.
  QHash<std::int64_t, QHash<QString, OutsideText>> texts;
  {
    Statement st = db.prepare(
        QStringLiteral("SELECT student_id, %1, %2 FROM shoken_records WHERE term = ? ORDER BY id")
            .arg(bounded("subject_name"), bounded("final_text")));
    st.bind(1, term);
    while (st.step()) {
      const std::int64_t student = st.integer(0);
      if (!wanted.contains(student)) continue;
      const OutsideText subject = outside_text(st, 1);
      if (!subject.problem.isEmpty() || !subjects.contains(subject.text)) continue;
      auto& of_student = texts[student];
      // The first row holds even when its text is empty or unreadable; a later row does not take
      // its place.
      if (of_student.contains(subject.text)) continue;
      OutsideText text = st.is_null(2) ? OutsideText{} : outside_text(st, 2);
      text.text = strip(text.text);
      of_student.insert(subject.text, text);
    }
  }

  for (const std::int64_t class_id : class_order) {
    const TheirClass& theirs = classes[class_id];
    const QList<StudentRow> my_students = load_students(data, theirs.mine->id);
    const QList<TheirStudent> of_class = students.value(class_id);
    for (qsizetype at = 0; at < of_class.size(); ++at) {
      const TheirStudent& student = of_class[at];
      const QHash<QString, OutsideText> of_student = texts.value(student.id);
      // An unreadable remark counts as written, so that it gets reported. Students with nothing
      // for these subjects are skipped before they are looked for in the roster, and so do not
      // fill not_placed.
      const bool any = std::any_of(subjects.cbegin(), subjects.cend(), [&](const QString& s) {
        const auto it = of_student.constFind(s);
        return it != of_student.cend() && (!it->text.isEmpty() || !it->problem.isEmpty());
      });
      if (!any) continue;
      if (!student.problem.isEmpty()) {
        // The number or name cannot be shown, so the student is named by place in the class: at =
        // 0 gives "1番目".
        result.not_placed
            << QStringLiteral("「%1」の%2番目の児童・生徒：").arg(theirs.name).arg(at + 1) +
                   student.problem;
        continue;
      }
      const QString where =
          QStringLiteral("「%1」%2")
              .arg(theirs.name, student_label({student.id, student.number, student.name}));
      const auto me =
          std::find_if(my_students.cbegin(), my_students.cend(), [&](const StudentRow& s) {
            return same_student(s.attendance_number, s.student_name, student.number,
                                student.name);
          });
      if (me == my_students.cend()) {
        result.not_placed << where + QStringLiteral("：番号と氏名に合う児童・生徒がいません");
        continue;
      }
      for (const QString& subject : subjects) {
        const auto it = of_student.constFind(subject);
        if (it == of_student.cend()) continue;
        if (!it->problem.isEmpty()) {
          result.not_placed << where + QStringLiteral("：%1の所見").arg(subject) + it->problem;
          continue;
        }
        if (it->text.isEmpty()) continue;
        // The ids and the name are this file's own, so the row fits the checks in merge_shared.
        // The last value, the fingerprint of an export, stays empty because there was none.
        result.remarks << SharedRemark{this_file, school_year,   theirs.mine->id,  me->id,   term,
                                       subject,   theirs.writer, me->student_name, it->text, where,
                                       {}};
      }
    }
  }
  return result;
}

}  // namespace fumidori
