/*
 * Carries a class's remarks out to an Excel workbook for a reviewer and brings the corrections
 * back as suggestions. load_review_sheets collects and proofreads the remarks, and
 * write_review_workbook gives each row a hidden key with a fingerprint of its remark.
 * read_review_workbook turns the returned file into rows without touching the data file;
 * import_suggestions then checks each key against the data file and stores what passes in
 * review_suggestions. open_suggestions and answer_suggestion work on that table, which exists only
 * after a first import. The difference functions at the end compare two texts for display.
 */
#include "review/review_round.h"

#include <QCryptographicHash>
#include <QHash>
#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "export/workbook_file.h"
#include "language/morphology.h"
#include "review/proofreading.h"
#include "roster/roster.h"
#include "store/backup_queue.h"
#include "store/connection.h"
#include "store/data_file.h"
#include "store/database.h"
#include "textfiles/xlsx.h"

namespace fumidori {

namespace {

// The UNIQUE list is what makes a second import of the same workbook harmless: add_suggestions
// inserts with OR IGNORE and counts the repeats. Round, date, exported text and status are outside
// it, so a suggestion already declined does not come back as open when its file is read again.
const char* const SUGGESTION_TABLE =
    "CREATE TABLE IF NOT EXISTS review_suggestions ("
    "id INTEGER PRIMARY KEY AUTOINCREMENT, "
    "student_id INTEGER NOT NULL, "
    "term TEXT NOT NULL, "
    "subject_name TEXT NOT NULL, "
    "fingerprint TEXT NOT NULL, "
    "exported_text TEXT NOT NULL, "
    "comment TEXT NOT NULL, "
    "proposal TEXT NOT NULL, "
    "reviewer TEXT NOT NULL, "
    "round INTEGER NOT NULL, "
    "imported_on TEXT NOT NULL, "
    "status TEXT NOT NULL DEFAULT 'open', "
    "UNIQUE (student_id, term, subject_name, fingerprint, comment, proposal, reviewer), "
    "FOREIGN KEY (student_id) REFERENCES students (id) ON DELETE CASCADE)";

// The columns of the sheet, in order.
const QStringList HEADINGS = {
    QStringLiteral("番号"),   QStringLiteral("氏名"),         QStringLiteral("所見"),
    QStringLiteral("文字数"), QStringLiteral("自動チェック"), QStringLiteral("指摘"),
    QStringLiteral("修正案"), QStringLiteral("確認者"),       QStringLiteral("キー")};
// Must follow the order of HEADINGS, because the headings are written by index while the cells
// below them are written by these names. Reading goes by heading text instead, so it does not
// depend on these positions.
enum Column { NUMBER, NAME, REMARK, COUNT, FINDINGS, COMMENT, PROPOSAL, REVIEWER, KEY };
// The title stands in row 0 and row 1 stays blank, so the first pupil is in row 3, which Excel
// shows as row 4.
constexpr int HEADING_ROW = 2;  // from 0: the third row

// Formats belong to the workbook, so write_review_workbook makes each variant once and uses it on
// every sheet.
lxw_format* cell_format(lxw_workbook* wb, bool wrap, bool reviewer) {
  lxw_format* f = workbook_add_format(wb);
  format_set_font_name(f, "BIZ UDPゴシック");
  format_set_font_size(f, 10);
  format_set_align(f, LXW_ALIGN_VERTICAL_TOP);
  if (wrap) format_set_text_wrap(f);
  format_set_border(f, LXW_BORDER_THIN);
  format_set_border_color(f, 0xD9D9D9);
  // Every row cell is open: Excel refuses to sort a range with a locked cell in it. The key and
  // the student's name are checked on the way back instead.
  format_set_unlocked(f);
  if (reviewer) {
    format_set_pattern(f, LXW_PATTERN_SOLID);
    format_set_bg_color(f, 0xFFF9E5);
  }
  return f;
}

// A negative column stands for a heading the sheet does not have; its cell then reads as empty, so
// optional columns need no test of their own.
QString cell_text(const RosterRow& row, int column) {
  return column < 0 ? QString() : cell_text(row.at(column));
}

}  // namespace

// The first 8 hex digits (32 bits) of the SHA-256 of the stripped UTF-8 text. Stripping first
// means that blanks around a remark do not count as a change. Export, reading and import all
// compare this value, so another length or another way of trimming would make every workbook
// already handed out look edited.
QString remark_fingerprint(const QString& remark) {
  return QString::fromLatin1(
      QCryptographicHash::hash(strip(remark).toUtf8(), QCryptographicHash::Sha256).toHex().left(8));
}

// Gives one sheet per subject that has at least one remark with text in it. The subjects come from
// the school type, so records under another subject name are not exported.
QList<ReviewSheet> load_review_sheets(const DataFile& data, const ClassRow& row,
                                      const QString& term) {
  const QList<StudentRow> students = load_students(data, row.id);
  // The first record of a key is the one that counts, as everywhere.
  QHash<QString, QHash<std::int64_t, QString>> remarks;  // subject → student → text
  int year = 0;
  {
    Connection db(data);
    // Without a stored school year, today's date decides. add_suggestions falls back in the same
    // way, and the two must agree, since it refuses rows whose key names another year.
    year = school_year_in(db).value_or(school_year_of(QDate::currentDate()));
    // ORDER BY r.id matters: the loop below keeps the first text it meets for a student and
    // subject.
    Statement st = db.prepare(QStringLiteral(
        "SELECT r.student_id, r.subject_name, r.final_text FROM shoken_records r JOIN students s "
        "ON s.id = r.student_id WHERE s.class_id = ? AND r.term = ? ORDER BY r.id"));
    st.bind(1, row.id).bind(2, term);
    while (st.step()) {
      QHash<std::int64_t, QString>& of_subject = remarks[st.text(1)];
      // A null text is entered as an empty one and still blocks later records of the same key.
      // saved_remark in add_suggestions chooses alike, so both sides take the fingerprint of the
      // same record.
      if (!of_subject.contains(st.integer(0)))
        of_subject.insert(st.integer(0), st.is_null(2) ? QString() : st.text(2));
    }
  }
  const QString file_id = data_file_id(data);
  QList<PersonName> roster;
  // The whole class goes to the proofreading, which needs the other pupils' names to find one left
  // in a copied remark.
  for (const StudentRow& s : students) roster.append({s.id, s.student_name});
  QList<ReviewSheet> sheets;
  for (const QString& subject : subjects_for(row.school_type)) {
    const QHash<std::int64_t, QString> of_subject = remarks.value(subject);
    const bool any = std::any_of(of_subject.cbegin(), of_subject.cend(),
                                 [](const QString& text) { return !strip(text).isEmpty(); });
    if (!any) continue;
    ReviewSheet sheet{subject, {}};
    // Pupils without a remark get a row as well, with a key of its own, so the reviewer can
    // propose a text where none was written.
    for (const StudentRow& s : students) {
      const QString remark = strip(of_subject.value(s.id));
      QStringList findings;
      if (!remark.isEmpty()) {
        for (const ProofFinding& f : proofread(remark, roster, s.id).findings) findings << f.text;
      }
      sheet.rows.append(
          {{file_id, year, row.id, s.id, term, subject, remark_fingerprint(remark), {}},
           s.attendance_number,
           s.student_name,
           remark,
           findings});
    }
    sheets.append(sheet);
  }
  return sheets;
}

// On any failure the workbook is abandoned and a message returned; success is reported only once
// finish() has gone through.
ExportResult write_review_workbook(const QString& path, const ClassRow& row, const QString& term,
                                   const QList<ReviewSheet>& sheets) {
  WorkbookFile file(path);
  if (!file.failure().isEmpty()) return ExportResult::failed(file.failure());
  lxw_workbook* wb = file.book();

  lxw_format* title = title_format(wb);
  lxw_format* header = heading_format(wb);
  lxw_format* plain = cell_format(wb, false, false);
  lxw_format* wrapped = cell_format(wb, true, false);
  lxw_format* reviewer = cell_format(wb, true, true);

  SheetNamer namer;
  for (const ReviewSheet& sheet : sheets) {
    const QString name = namer.next(sheet.subject);
    lxw_worksheet* ws = workbook_add_worksheet(wb, name.toUtf8().constData());
    // libxlsxwriter returns null for a name it does not accept, such as a duplicate or one that is
    // too long.
    if (ws == nullptr) {
      file.abandon();
      return ExportResult::failed(QStringLiteral("シート名「") + name +
                                  QStringLiteral("」を作成できませんでした。"));
    }
    // Holds the first error of the sheet. Writing goes on after it, and the one test at the end of
    // the sheet can then name the subject in its message.
    lxw_error refused = LXW_NO_ERROR;
    const auto check = [&](lxw_error result) {
      if (result != LXW_NO_ERROR && refused == LXW_NO_ERROR) refused = result;
    };
    // An empty value becomes a blank cell with the format, so that it still has its border and can
    // be typed in.
    const auto text = [&](lxw_row_t r, int c, const QString& value, lxw_format* format) {
      if (value.isEmpty()) {
        check(worksheet_write_blank(ws, r, static_cast<lxw_col_t>(c), format));
      } else {
        check(worksheet_write_string(ws, r, static_cast<lxw_col_t>(c), value.toUtf8().constData(),
                                     format));
      }
    };
    const QString heading = QStringLiteral("チェック用 所見一覧 (%1・%2) [%3 (担任: %4 先生)]")
                                .arg(term, sheet.subject, row.class_name, row.teacher_name);
    check(worksheet_set_row(ws, 0, 30, nullptr));
    check(worksheet_write_string(ws, 0, 0, heading.toUtf8().constData(), title));
    check(worksheet_set_row(ws, HEADING_ROW, 22, nullptr));
    for (int c = 0; c < HEADINGS.size(); ++c) text(HEADING_ROW, c, HEADINGS[c], header);
    for (qsizetype i = 0; i < sheet.rows.size(); ++i) {
      const ReviewRow& r = sheet.rows[i];
      const auto at = static_cast<lxw_row_t>(HEADING_ROW + 1 + i);
      // 15 points for each line and 4 to spare, by the longer of remark and findings: 4 lines of
      // remark and 2 findings give 4 * 15 + 4 = 64. 409 points is the tallest row Excel allows,
      // reached at 27 lines.
      const int lines = std::max({1, remark_lines(r.remark), static_cast<int>(r.findings.size())});
      check(worksheet_set_row(ws, at, std::min(409.0, lines * 15.0 + 4), nullptr));
      bool is_number = false;
      // A numeric attendance number is stored as a number so that sorting puts 2 before 10;
      // anything else, also an empty one, goes in as text.
      const double number = r.number.toDouble(&is_number);
      if (is_number) {
        check(worksheet_write_number(ws, at, NUMBER, number, plain));
      } else {
        text(at, NUMBER, r.number, plain);
      }
      text(at, NAME, r.name, plain);
      text(at, REMARK, r.remark, wrapped);
      // Counted in code points, so a character outside the basic plane counts once. It is a fixed
      // value, not a formula, and does not follow later edits in Excel.
      check(worksheet_write_number(ws, at, COUNT, static_cast<double>(count_code_points(r.remark)),
                                   plain));
      text(at, FINDINGS, r.findings.join(QLatin1Char('\n')), wrapped);
      for (const int c : {COMMENT, PROPOSAL, REVIEWER}) text(at, c, QString(), reviewer);
      text(at, KEY, workbook_key_text(r.key), plain);
    }
    // The filter range needs a row below the heading even when the sheet has none: 30 pupils give
    // 2 + 30 = 32, no pupils give 3.
    const auto last =
        static_cast<lxw_row_t>(HEADING_ROW + std::max<qsizetype>(1, sheet.rows.size()));
    check(worksheet_set_column(ws, NUMBER, NUMBER, 6, nullptr));
    check(worksheet_set_column(ws, NAME, NAME, 14, nullptr));
    check(worksheet_set_column(ws, REMARK, REMARK, 50, nullptr));
    check(worksheet_set_column(ws, COUNT, COUNT, 7, nullptr));
    check(worksheet_set_column(ws, FINDINGS, FINDINGS, 30, nullptr));
    check(worksheet_set_column(ws, COMMENT, COMMENT, 30, nullptr));
    check(worksheet_set_column(ws, PROPOSAL, PROPOSAL, 50, nullptr));
    check(worksheet_set_column(ws, REVIEWER, REVIEWER, 12, nullptr));
    lxw_row_col_options hidden{};
    hidden.hidden = LXW_TRUE;
    check(worksheet_set_column_opt(ws, KEY, KEY, 24, nullptr, &hidden));
    // The range runs as far as the hidden key column, so a sort moves each key together with its
    // row. A range that ended earlier would leave the keys behind, beside other pupils.
    check(worksheet_autofilter(ws, HEADING_ROW, NUMBER, last, KEY));
    worksheet_freeze_panes(ws, HEADING_ROW + 1, 0);
    // Only the reviewer's columns can be written; sorting and filtering stay possible, and the
    // key keeps each row its own.
    lxw_protection protection{};
    // A flag set here allows that action on the protected sheet; those left at zero keep
    // libxlsxwriter's defaults.
    protection.sort = LXW_TRUE;
    protection.autofilter = LXW_TRUE;
    protection.format_rows = LXW_TRUE;
    protection.format_columns = LXW_TRUE;
    worksheet_protect(ws, nullptr, &protection);
    worksheet_set_landscape(ws);
    worksheet_set_paper(ws, 9);
    // One page wide and as many pages long as needed; the heading row is repeated on each of them.
    worksheet_fit_to_pages(ws, 1, 0);
    check(worksheet_repeat_rows(ws, HEADING_ROW, HEADING_ROW));
    if (refused != LXW_NO_ERROR) {
      file.abandon();
      return ExportResult::failed(
          QStringLiteral("「") + sheet.subject +
          QStringLiteral("」のシートに書き込めない値がありました。\n詳細: ") + lxw_reason(refused));
    }
  }
  // A workbook must have at least one sheet, also when no subject had a remark.
  if (sheets.isEmpty()) workbook_add_worksheet(wb, "Sheet1");
  if (const QString failure = file.finish(); !failure.isEmpty()) {
    return ExportResult::failed(failure);
  }
  return {true, {}, {}};
}

// Reads only the file; whether a key fits the data is decided in add_suggestions. Rows with a
// problem are returned too, so that the import can list them with their place. Both callbacks may
// be empty.
ReturnedWorkbook read_review_workbook(const QByteArray& bytes,
                                      const std::function<void(int, int)>& progress,
                                      const std::function<bool()>& stopped) {
  ReturnedWorkbook result;
  QList<XlsxSheet> sheets;
  struct Stopped {};
  try {
    sheets = read_xlsx_sheets(bytes, [&](int done, int total) {
      // Throwing is how the callback leaves read_xlsx_sheets midway; the local type cannot be
      // mistaken for a real read error.
      if (stopped && stopped()) throw Stopped{};
      if (progress) progress(done, total);
    });
  } catch (const RosterFileError& e) {
    result.problem = e.message();
    return result;
  } catch (const Stopped&) {
    result.stopped = true;
    return result;
  }
  bool ours = false;
  for (const XlsxSheet& sheet : sheets) {
    // The heading row, wherever it is, and each column by its heading.
    int heading_row = -1;
    QHash<QString, int> at;
    // Takes the first of the top 20 rows that holds all three required headings, so rows or
    // columns added by the reviewer do no harm. Only text cells count as headings.
    for (int r = 0; r < sheet.rows.size() && r < 20 && heading_row < 0; ++r) {
      QHash<QString, int> found;
      for (const auto& [column, cell] : sheet.rows[r].cells) {
        if (cell.kind == Cell::Kind::Text) found.insert(cell.text.trimmed(), column);
      }
      if (found.contains(QStringLiteral("キー")) && found.contains(QStringLiteral("指摘")) &&
          found.contains(QStringLiteral("修正案"))) {
        heading_row = r;
        at = found;
      }
    }
    // Other sheets in the workbook are passed over; it is refused only when no sheet at all has
    // the headings.
    if (heading_row < 0) continue;
    ours = true;
    const int remark = at.value(QStringLiteral("所見"), -1);
    const int reviewer = at.value(QStringLiteral("確認者"), -1);
    const int name = at.value(QStringLiteral("氏名"), -1);
    const int comment_at = at.value(QStringLiteral("指摘"));
    const int proposal_at = at.value(QStringLiteral("修正案"));
    for (int r = heading_row + 1; r < sheet.rows.size(); ++r) {
      // Asked every 256 rows to keep the test cheap. The rows gathered so far are dropped, so a
      // stopped read never yields half a workbook.
      if (stopped && r % 256 == 0 && stopped()) {
        result.rows.clear();
        result.stopped = true;
        return result;
      }
      const RosterRow& row = sheet.rows[r];
      const auto key = read_workbook_key(cell_text(row, at.value(QStringLiteral("キー"))));
      // Blank lines and notes below the table have no readable key and are skipped without a
      // message.
      if (!key) continue;
      ReturnedRow returned;
      returned.key = *key;
      returned.exported_text = strip(cell_text(row, remark));
      returned.comment = strip(cell_text(row, comment_at));
      returned.proposal = strip(cell_text(row, proposal_at));
      returned.reviewer = strip(cell_text(row, reviewer));
      returned.name = strip(cell_text(row, name));
      returned.sheet = sheet.name;
      returned.row = row.number;
      // A 所見 corrected in place is a correction too.
      if (returned.proposal.isEmpty() && !returned.exported_text.isEmpty() &&
          remark_fingerprint(returned.exported_text) != key->fingerprint) {
        // Applies only when 修正案 is empty and 所見 is not: a cleared remark is no correction. The
        // exported_text now holds the edited text, and remark_edited tells add_suggestions to put
        // the original back in its place.
        returned.proposal = returned.exported_text;
        returned.remark_edited = true;
      }
      // A formula saved without a value reads as empty. This has to be known before empty rows are
      // skipped below, or the reviewer's correction would vanish without a word.
      const bool unreadable = (comment_at >= 0 && row.at(comment_at).unreadable) ||
                              (proposal_at >= 0 && row.at(proposal_at).unreadable);
      if (returned.comment.isEmpty() && returned.proposal.isEmpty() && !unreadable) continue;
      if (unreadable) {
        returned.problem = QStringLiteral(
            "「指摘」か「修正案」が値のない式です（Excelで開いて保存し直すと読めます）");
      } else {
        // Every text of the row keeps the rules of a remark, the one named first that does not.
        const QList<QPair<QString, QString>> texts = {
            {QStringLiteral("「指摘」か「修正案」"), returned.comment},
            {QStringLiteral("「指摘」か「修正案」"), returned.proposal},
            {QStringLiteral("「所見」"), returned.exported_text},
            {QStringLiteral("「確認者」"), returned.reviewer},
            {QStringLiteral("「氏名」"), returned.name}};
        for (const auto& [what, text] : texts) {
          returned.problem = outside_text_problem(what, text);
          if (!returned.problem.isEmpty()) break;
        }
      }
      // The row itself is still appended, with its key, sheet and row number, so that the refusal
      // can say where it was.
      if (!returned.problem.isEmpty()) {
        // Nothing of a refused row is kept, not even to be shown.
        returned.comment.clear();
        returned.proposal.clear();
        returned.exported_text.clear();
        returned.reviewer.clear();
        returned.name.clear();
      }
      result.rows.append(returned);
    }
  }
  if (!ours) {
    result.problem = QStringLiteral(
        "チェック用Excelではありません（「指摘」「修正案」「キー」の列が見つかりません）。"
        "「📝 チェック用Excel出力」で書き出したファイルを選んでください。");
  }
  return result;
}

// Works inside the caller's connection and leaves the commit to the caller. Each row ends as
// refused, not found, added or already there; one bad row does not stop the others. The checks go
// from the file to the year, the student, the class, the name and at last the remark, and the
// first that fails gives the message.
ImportResult add_suggestions(Connection& db, const QString& this_file,
                             const QList<ReturnedRow>& rows, const QDate& day) {
  ImportResult result;
  const int this_year = school_year_in(db).value_or(school_year_of(day));
  result.this_year = this_year;
  // Must come before the statements below are prepared, since SQLite cannot prepare a query on a
  // table that does not exist.
  db.execute(QString::fromLatin1(SUGGESTION_TABLE));
  Statement last =
      db.prepare(QStringLiteral("SELECT COALESCE(MAX(round), 0) FROM review_suggestions"));
  last.step();
  // All rows of one import share this number, 1 for the first. An import that adds nothing stores
  // no row, so the next one gets the same number again.
  result.round = static_cast<int>(last.integer(0)) + 1;
  Statement student = db.prepare(QStringLiteral(
      "SELECT c.school_type, s.student_name, s.class_id FROM students s JOIN classes c ON "
      "c.id = s.class_id WHERE s.id = ?"));
  Statement remark = db.prepare(
      QStringLiteral("SELECT final_text FROM shoken_records WHERE student_id = ? AND term = ? AND "
                     "subject_name = ? ORDER BY id LIMIT 1"));
  Statement insert = db.prepare(QStringLiteral(
      "INSERT OR IGNORE INTO review_suggestions (student_id, term, subject_name, fingerprint, "
      "exported_text, comment, proposal, reviewer, round, imported_on) "
      "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"));
  // Gives the same text that load_review_sheets would export: the record with the lowest id,
  // stripped, and empty when there is none or its text is null.
  const auto saved_remark = [&](const ReviewKey& key) {
    remark.reset();
    remark.bind(1, key.student_id).bind(2, key.term).bind(3, key.subject);
    return remark.step() && !remark.is_null(0) ? strip(remark.text(0)) : QString();
  };
  for (const ReturnedRow& row : rows) {
    const QString where = row.row > 0
                              ? QStringLiteral("シート「%1」の%2行目").arg(row.sheet).arg(row.row)
                              : row.sheet;
    if (!row.problem.isEmpty()) {
      result.refused << where + QStringLiteral("：") + row.problem;
      continue;
    }
    // A key without a file id passes here and is left to the checks that follow.
    if (!row.key.file_id.isEmpty() && row.key.file_id != this_file) {
      ++result.foreign;
      result.refused << where + QStringLiteral("：別のデータファイルから書き出した行です");
      continue;
    }
    // Keys marked as older carry no year to compare; they are held to the fingerprint further down
    // instead.
    if (!row.key.older && row.key.school_year != this_year) {
      ++result.other_year;
      result.year_of_rows = row.key.school_year;
      result.refused << where + QStringLiteral("：%1に書き出した行です（今のデータは%2）")
                                    .arg(year_label(row.key.school_year), year_label(this_year));
      continue;
    }
    student.reset();
    student.bind(1, row.key.student_id);
    // The subject must be one of the school type of the student's present class. The student
    // statement stays on its row until the next reset, so the class and the name are read from it
    // below.
    const bool known = student.step() && TERMS.contains(row.key.term) &&
                       subjects_for(student.text(0)).contains(row.key.subject);
    if (!known) {
      result.not_found << where + QStringLiteral("（%1・%2）").arg(row.key.term, row.key.subject);
      continue;
    }
    // A class id of 0 means that the key names no class. The comparison is with the present class,
    // so a pupil who has changed class since the export is refused.
    if (row.key.class_id != 0 && row.key.class_id != student.integer(2)) {
      result.refused << where + QStringLiteral("：別のクラスの行です");
      continue;
    }
    // Catches a key that ended up beside another pupil's cells, as after a partial sort or a
    // paste.
    if (!same_name(row.name, student.text(1))) {
      result.refused << where + QStringLiteral("：氏名「%1」が名簿の「%2」と合いません")
                                    .arg(row.name, strip(student.text(1)));
      continue;
    }
    // A key without the year may be of any year before: only a remark still as exported is
    // known to be the one the reviewer read.
    const QString saved = saved_remark(row.key);
    // For a key with a year, a remark changed since the export is no reason to refuse; the
    // suggestion is stored with the fingerprint of the text it was written for.
    const bool as_exported = remark_fingerprint(saved) == row.key.fingerprint;
    if (row.key.older && !as_exported) {
      result.refused << where + QStringLiteral(
                                    "：年度の入っていない古い形式の行で、所見が書き出したときと"
                                    "違うため、今の年度のものか確かめられません");
      continue;
    }
    // Corrected in place: the remark as exported is the saved one, if it is still the same.
    QString exported = row.exported_text;
    // The workbook no longer holds the original text of such a row, and a fingerprint cannot be
    // turned back into one. If the saved remark has changed too, the field is left empty.
    if (row.remark_edited) exported = as_exported ? saved : QString();
    insert.reset();
    insert.bind(1, row.key.student_id)
        .bind(2, row.key.term)
        .bind(3, row.key.subject)
        .bind(4, row.key.fingerprint)
        .bind(5, exported)
        .bind(6, row.comment)
        .bind(7, row.proposal)
        .bind(8, row.reviewer)
        .bind(9, result.round)
        .bind(10, day.toString(Qt::ISODate));
    insert.run();
    // Has to be read straight after the insert: 0 means the UNIQUE rule ignored the row as one
    // imported before.
    if (db.changes() > 0) {
      ++result.added;
    } else {
      ++result.already;
    }
  }
  return result;
}

// Commits once, after all rows have been gone through. The backup is requested after the write
// connection's block has ended, and only if something was added.
ImportResult import_suggestions(const DataFile& data, const QList<ReturnedRow>& rows,
                                const QDate& day) {
  const QString this_file = data_file_id(data);
  ImportResult result;
  {
    Connection db(data, Connection::Mode::Write);
    result = add_suggestions(db, this_file, rows, day);
    db.commit();
  }
  if (result.added > 0) BackupQueue::instance().request(data, QStringLiteral("save"));
  return result;
}

QList<Suggestion> open_suggestions(const DataFile& data, std::int64_t student_id,
                                   const QString& term, const QString& subject) {
  Connection db(data);
  QList<Suggestion> found;
  // Reading does not create the table, so a data file without any import simply has no
  // suggestions.
  if (!db.has_table(QStringLiteral("review_suggestions"))) return found;
  Statement st = db.prepare(QStringLiteral(
      "SELECT id, fingerprint, exported_text, comment, proposal, reviewer, round, imported_on "
      "FROM review_suggestions WHERE student_id = ? AND term = ? AND subject_name = ? AND "
      "status = 'open' ORDER BY round, id"));
  st.bind(1, student_id).bind(2, term).bind(3, subject);
  while (st.step()) {
    // File, year and class stay empty in this key because the table does not store them.
    found.append({st.integer(0),
                  {{}, 0, 0, student_id, term, subject, st.text(1), {}},
                  st.text(2),
                  st.text(3),
                  st.text(4),
                  st.text(5),
                  static_cast<int>(st.integer(6)),
                  st.text(7)});
  }
  return found;
}

// Goes by the class the students are in now, not the one they were in at the import. Each student
// appears once, in no fixed order.
QList<std::int64_t> students_with_suggestions(const DataFile& data, std::int64_t class_id,
                                              const QString& term, const QString& subject) {
  Connection db(data);
  QList<std::int64_t> found;
  if (!db.has_table(QStringLiteral("review_suggestions"))) return found;
  Statement st = db.prepare(QStringLiteral(
      "SELECT DISTINCT r.student_id FROM review_suggestions r JOIN students s ON s.id = "
      "r.student_id WHERE s.class_id = ? AND r.term = ? AND r.subject_name = ? AND "
      "r.status = 'open'"));
  st.bind(1, class_id).bind(2, term).bind(3, subject);
  while (st.step()) found << st.integer(0);
  return found;
}

// Changes the status alone; putting an accepted proposal into the remark is left to the caller.
// The row is kept, which is what stops the same suggestion from being imported again. An unknown
// id changes nothing and raises no error.
void answer_suggestion(const DataFile& data, std::int64_t id, SuggestionAnswer answer) {
  Connection db(data, Connection::Mode::Write);
  db.prepare(QStringLiteral("UPDATE review_suggestions SET status = ? WHERE id = ?"))
      .bind(1, answer == SuggestionAnswer::Accepted ? QStringLiteral("accepted")
                                                    : QStringLiteral("declined"))
      .bind(2, id)
      .run();
  db.commit();
}

namespace {

// The difference of two texts cut into tokens (characters or words).
QList<DiffPart> token_difference(const QStringList& a, const QStringList& b) {
  // What both share at the start and the end needs no table.
  qsizetype head = 0;
  while (head < a.size() && head < b.size() && a[head] == b[head]) ++head;
  // The tail may not reach into the head, or a token would be counted twice: for ああ and あ the head
  // is 1, nothing is left of the second text, and the tail stays 0.
  qsizetype tail = 0;
  while (tail < a.size() - head && tail < b.size() - head &&
         a[a.size() - 1 - tail] == b[b.size() - 1 - tail])
    ++tail;
  const QStringList ma = a.mid(head, a.size() - head - tail);
  const QStringList mb = b.mid(head, b.size() - head - tail);

  QList<DiffPart> parts;
  // Joins neighbours of one kind and drops empty texts, so two parts in a row always differ in
  // kind.
  const auto add = [&](DiffPart::Kind kind, const QString& text) {
    if (text.isEmpty()) return;
    if (!parts.isEmpty() && parts.last().kind == kind) {
      parts.last().text += text;
    } else {
      parts.append({kind, text});
    }
  };
  add(DiffPart::Kind::Same, a.mid(0, head).join(QString()));
  const auto n = static_cast<size_t>(ma.size());
  const auto m = static_cast<size_t>(mb.size());
  // 2000 by 2000 tokens are still compared, 2001 by 2000 are not. The limit holds the table to
  // about 8 MB and, as no common subsequence here exceeds 2000, keeps its lengths within an
  // unsigned short.
  if (n * m > 4'000'000) {
    // Too long to compare token by token: the middle is replaced whole.
    add(DiffPart::Kind::Removed, ma.join(QString()));
    add(DiffPart::Kind::Added, mb.join(QString()));
  } else {
    // The longest common subsequence, from the end, then walked from the start.
    std::vector<std::vector<unsigned short>> lcs(n + 1, std::vector<unsigned short>(m + 1, 0));
    // lcs[i][j] is the longest common length of ma from i and mb from j. Each cell needs the ones
    // after it, hence the backward order; the extra last row and column stay 0 as the ends.
    for (size_t i = n; i-- > 0;) {
      for (size_t j = m; j-- > 0;) {
        lcs[i][j] = ma[static_cast<qsizetype>(i)] == mb[static_cast<qsizetype>(j)]
                        ? static_cast<unsigned short>(lcs[i + 1][j + 1] + 1)
                        : std::max(lcs[i + 1][j], lcs[i][j + 1]);
      }
    }
    size_t i = 0;
    size_t j = 0;
    // Follows the longer remainder, and on a tie removes first. For xy and yz, lcs[1][0] = 1 beats
    // lcs[0][1] = 0, so x is removed, y is kept, and z is added once ma has run out.
    while (i < n || j < m) {
      if (i < n && j < m && ma[static_cast<qsizetype>(i)] == mb[static_cast<qsizetype>(j)]) {
        add(DiffPart::Kind::Same, ma[static_cast<qsizetype>(i++)]);
        ++j;
      } else if (i < n && (j == m || lcs[i + 1][j] >= lcs[i][j + 1])) {
        // What goes is shown before what comes in its place.
        add(DiffPart::Kind::Removed, ma[static_cast<qsizetype>(i++)]);
      } else {
        add(DiffPart::Kind::Added, mb[static_cast<qsizetype>(j++)]);
      }
    }
  }
  add(DiffPart::Kind::Same, a.mid(a.size() - tail).join(QString()));
  return parts;
}

// Cuts by code point, so a character stored as a surrogate pair, such as 𠮷, is never split in two.
QStringList characters_of(const QString& text) {
  QStringList characters;
  for (const char32_t c : text.toStdU32String()) characters << QString::fromUcs4(&c, 1);
  return characters;
}

}  // namespace

// Same and Removed parts joined in order give the first text, Same and Added parts the second.
QList<DiffPart> text_difference(const QString& from, const QString& to) {
  return token_difference(characters_of(from), characters_of(to));
}

// Needs the analyser's dictionary; if either text cannot be read, both are compared by character
// instead.
QList<DiffPart> word_difference(const QString& from, const QString& to) {
  try {
    return token_difference(words_of(from), words_of(to));
  } catch (const MorphologyError&) {
    return text_difference(from, to);
  }
}

}  // namespace fumidori
