#include "export/workbook.h"

#include "export/workbook_file.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <QStringView>
#include <algorithm>
#include <filesystem>
#include <system_error>

#include "domain/domain.h"
#include "roster/roster.h"
#include "store/connection.h"
#include "store/data_file.h"
#include "store/files.h"

namespace fumidori {

namespace {

// One class at a time from the data file: its students, each with the term's remarks.
class TermReader {
 public:
  TermReader(const DataFile& data, const QString& term, const QList<ClassRow>& classes)
      : classes_(classes),
        db_(data),
        // The first record of a subject is the one that counts.
        rows_(db_.prepare(QStringLiteral(
            "SELECT s.id, s.attendance_number, s.student_name, r.subject_name, r.final_text "
            "FROM students s LEFT JOIN shoken_records r ON r.student_id = s.id AND r.term = ? "
            "WHERE s.class_id = ? ORDER BY s.attendance_number ASC, s.id ASC, r.id ASC"))),
        term_(term) {}

  std::optional<ExportClass> next() {
    while (next_ < classes_.size()) {
      const ClassRow& row = classes_[next_++];
      ExportClass c{row.class_name, row.school_type, row.teacher_name, {}, {}};
      const QStringList& subjects = subjects_for(c.school_type);
      // Subject names are matched as the file holds them, without a conversion per record.
      QList<QByteArray> subject_bytes;
      for (const QString& subject : subjects) subject_bytes << subject.toUtf8();
      rows_.reset();
      rows_.bind(1, term_).bind(2, row.id);
      std::optional<std::int64_t> current;
      QList<bool> seen;
      while (rows_.step()) {
        const std::int64_t id = rows_.integer(0);
        if (current != id) {
          current = id;
          c.students.append({rows_.text(1), rows_.text(2),
                             QList<std::optional<QByteArray>>(subjects.size(), std::nullopt)});
          seen = QList<bool>(subjects.size(), false);
        }
        if (rows_.is_null(3)) continue;
        const qsizetype at = subject_bytes.indexOf(rows_.utf8(3));
        if (at < 0 || seen[at]) continue;
        seen[at] = true;
        if (!rows_.is_null(4)) c.students.last().remarks[at] = rows_.utf8(4).toByteArray();
      }
      if (!c.students.isEmpty()) return c;
    }
    return std::nullopt;
  }

 private:
  QList<ClassRow> classes_;
  qsizetype next_ = 0;
  Connection db_;
  Statement rows_;
  QString term_;
};

}  // namespace

ClassSource term_export_source(const DataFile& data, const QString& term) {
  auto reader = std::make_shared<TermReader>(data, term, load_classes(data));
  return [reader] { return reader->next(); };
}

ExportClass load_class_export(const DataFile& data, const ClassRow& row, const QString& term) {
  TermReader reader(data, term, {row});
  return reader.next().value_or(
      ExportClass{row.class_name, row.school_type, row.teacher_name, {}, {}});
}

QList<ExportClass> load_term_export(const DataFile& data, const QString& term) {
  QList<ExportClass> classes;
  const ClassSource next = term_export_source(data, term);
  while (auto c = next()) classes.append(std::move(*c));
  return classes;
}

namespace {

constexpr int MAX_SHEET_NAME = 31;
constexpr int SUBJECT_COLUMN_UNITS = 30;
constexpr double STUDENT_ROW_POINTS = 70;
constexpr double LINE_POINTS = 15;  // one line of the 10-point body font, with its leading
constexpr double CELL_PADDING_POINTS = 4;
constexpr double MAX_ROW_POINTS = 409;
constexpr qsizetype MAX_CELL_UNITS = 32767;

// Cuts to at most `units` UTF-16 units without splitting a surrogate pair.
QString cut(const QString& text, qsizetype units) {
  if (text.size() <= units) return text;
  qsizetype end = units;
  if (end > 0 && text.at(end - 1).isHighSurrogate()) --end;
  return text.left(end);
}

}  // namespace

namespace {

// Calls `each` with every code point of UTF-8 text; a byte that starts no valid sequence counts as
// one character.
template <class Each>
void for_each_code_point(QByteArrayView utf8, Each each) {
  const auto* p = reinterpret_cast<const unsigned char*>(utf8.data());
  const qsizetype size = utf8.size();
  for (qsizetype i = 0; i < size;) {
    const unsigned char lead = p[i];
    int length = 1;
    char32_t c = lead;
    if (lead >= 0xF0 && lead < 0xF8) {
      length = 4;
      c = lead & 0x07;
    } else if (lead >= 0xE0) {
      length = 3;
      c = lead & 0x0F;
    } else if (lead >= 0xC0) {
      length = 2;
      c = lead & 0x1F;
    }
    if (length > 1 && i + length <= size) {
      for (int k = 1; k < length; ++k) c = (c << 6) | (p[i + k] & 0x3F);
    } else {
      length = 1;
      c = lead;
    }
    i += length;
    each(c, i < size ? p[i] : 0);
  }
}

// The length Excel counts (UTF-16 units).
qsizetype utf16_units(QByteArrayView utf8) {
  qsizetype units = 0;
  for_each_code_point(utf8, [&](char32_t c, unsigned char) { units += c > 0xFFFF ? 2 : 1; });
  return units;
}

}  // namespace

int remark_lines(QByteArrayView utf8) {
  int lines = 0;
  int units = 0;
  const auto end_line = [&] {
    lines += std::max(1, (units + SUBJECT_COLUMN_UNITS - 1) / SUBJECT_COLUMN_UNITS);
    units = 0;
  };
  for_each_code_point(utf8, [&](char32_t c, unsigned char next) {
    if (c == U'\r' && next == '\n') return;  // one break
    if (c == U'\n') {
      end_line();
      return;
    }
    units += is_half_width(c) ? 1 : 2;
  });
  end_line();
  return lines;
}

int remark_lines(const QString& remark) { return remark_lines(QByteArrayView(remark.toUtf8())); }

namespace {

double row_height_for_lines(int lines) {
  return std::min(MAX_ROW_POINTS,
                  std::max(STUDENT_ROW_POINTS, lines * LINE_POINTS + CELL_PADDING_POINTS));
}

}  // namespace

QString SheetNamer::next(const QString& class_name) {
  QString base = class_name;
  for (QChar& ch : base) {
    if (QStringLiteral(":\\/?*[]").contains(ch)) ch = QLatin1Char('_');
  }
  if (strip(base).isEmpty()) base = QStringLiteral("Sheet");
  // Excel refuses a name that starts or ends with an apostrophe; the cut comes first, since it
  // can leave one at the end.
  const auto no_edge_apostrophe = [](QString name) {
    if (name.startsWith(QLatin1Char('\''))) name[0] = QLatin1Char('_');
    if (name.endsWith(QLatin1Char('\''))) name[name.size() - 1] = QLatin1Char('_');
    return name;
  };
  QString name = no_edge_apostrophe(cut(base, MAX_SHEET_NAME));
  for (int n = 2; used_.contains(name.toCaseFolded()); ++n) {
    const QString suffix = QStringLiteral(" (%1)").arg(n);
    name = no_edge_apostrophe(cut(base, MAX_SHEET_NAME - suffix.size())) + suffix;
  }
  used_.insert(name.toCaseFolded());
  return name;
}

QStringList sheet_names(const QStringList& class_names) {
  SheetNamer namer;
  QStringList names;
  for (const QString& class_name : class_names) names << namer.next(class_name);
  return names;
}

namespace {

lxw_format* body_format(lxw_workbook* wb, bool subject, bool zebra) {
  lxw_format* f = workbook_add_format(wb);
  format_set_font_name(f, "BIZ UDPゴシック");
  format_set_font_size(f, 10);
  if (subject) {
    format_set_align(f, LXW_ALIGN_VERTICAL_TOP);
    format_set_text_wrap(f);
  } else {
    format_set_align(f, LXW_ALIGN_CENTER);
    format_set_align(f, LXW_ALIGN_VERTICAL_CENTER);
  }
  format_set_border(f, LXW_BORDER_THIN);
  format_set_border_color(f, 0xD9D9D9);
  if (zebra) {
    format_set_pattern(f, LXW_PATTERN_SOLID);
    format_set_bg_color(f, 0xF2F5F8);
  }
  return f;
}

}  // namespace

QString lxw_reason(lxw_error error) { return QString::fromUtf8(lxw_strerror(error)); }

lxw_format* title_format(lxw_workbook* wb) {
  lxw_format* title = workbook_add_format(wb);
  format_set_font_name(title, "BIZ UDPゴシック");
  format_set_font_size(title, 14);
  format_set_bold(title);
  format_set_font_color(title, 0x1F497D);
  format_set_align(title, LXW_ALIGN_VERTICAL_CENTER);
  return title;
}

lxw_format* heading_format(lxw_workbook* wb) {
  lxw_format* header = workbook_add_format(wb);
  format_set_font_name(header, "BIZ UDPゴシック");
  format_set_font_size(header, 11);
  format_set_bold(header);
  format_set_font_color(header, 0xFFFFFF);
  format_set_pattern(header, LXW_PATTERN_SOLID);
  format_set_bg_color(header, 0x1F497D);
  format_set_align(header, LXW_ALIGN_CENTER);
  format_set_align(header, LXW_ALIGN_VERTICAL_CENTER);
  return header;
}

namespace {

const QStringList& columns_of(const ExportClass& c) {
  return c.columns.isEmpty() ? subjects_for(c.school_type) : c.columns;
}

// Why a class cannot be written whole, if it cannot.
std::optional<QString> class_problem(const ExportClass& c) {
  const QStringList& subjects = columns_of(c);
  for (const ExportStudent& s : c.students) {
    const auto not_writable = [&](qsizetype units, bool nul, const QString& what) {
      // A cell holds at most 32,767 characters (UTF-16 units, as Excel counts); a longer remark
      // would go missing from the workbook, so nothing is written.
      if (units > MAX_CELL_UNITS) {
        return std::optional<QString>(
            QStringLiteral("「%1」の %2番 %3 さんの%4が長すぎて、Excelの1つのセルに入り"
                           "ません（%5文字まで）。短くしてから、もう一度出力してください。")
                .arg(c.class_name, s.attendance_number, s.name, what)
                .arg(MAX_CELL_UNITS));
      }
      // The writer takes C strings: the cell would end at the NUL.
      if (nul) {
        return std::optional<QString>(
            QStringLiteral("「%1」の %2番 %3 さんの%4に、Excelに書けない文字（NUL）が入って"
                           "います。その所見を開いて保存し直してから、もう一度出力してください。")
                .arg(c.class_name, s.attendance_number, s.name, what));
      }
      return std::optional<QString>();
    };
    if (auto problem =
            not_writable(s.name.size(), s.name.contains(QChar(0)), QStringLiteral("氏名"))) {
      return problem;
    }
    for (qsizetype si = 0; si < s.remarks.size() && si < subjects.size(); ++si) {
      if (!s.remarks[si]) continue;
      const QByteArray& remark = *s.remarks[si];
      // Only a remark long enough in bytes can be too long in characters.
      const qsizetype units = remark.size() > MAX_CELL_UNITS ? utf16_units(remark) : remark.size();
      if (auto problem =
              not_writable(units, remark.contains('\0'),
                           QStringLiteral("所見（") + subjects[si] + QStringLiteral("）"))) {
        return problem;
      }
    }
  }
  return std::nullopt;
}

}  // namespace

ExportResult write_term_workbook(const QString& path, const QString& term,
                                 const QList<ExportClass>& classes) {
  qsizetype at = 0;
  return write_term_workbook(path, term, [&]() -> std::optional<ExportClass> {
    if (at >= classes.size()) return std::nullopt;
    return classes[at++];
  });
}

ExportResult write_term_workbook(const QString& path, const QString& term,
                                 const ClassSource& next) {
  return write_workbook(path, QStringLiteral("通知表所見一覧表 (") + term + QLatin1Char(')'), next);
}

WorkbookFile::WorkbookFile(const QString& path) : path_(path) {
  const QFileInfo target(path);
  const QDir folder = target.absoluteDir();
  if (!folder.exists()) {
    failure_ = QStringLiteral("保存先のフォルダがありません。");
    return;
  }
  // Reserve a name in the target folder; the finished workbook is renamed over the target.
  const ReservedFile reserved = reserve_beside(path, QStringLiteral(".xlsx"));
  if (reserved.path.isEmpty()) {
    failure_ = QStringLiteral("保存先のフォルダに書き込めません。") + reserved.failure;
    return;
  }
  partial_ = reserved.path;
  // libxlsxwriter opens the workbook through the wide-character API from a UTF-8 name on Windows,
  // but its scratch files through the ANSI code page (see c_library_scratch_folder).
  const QByteArray partial_native = c_library_path(partial_);
  const QByteArray tmpdir = c_library_scratch_folder(folder.absolutePath());
  lxw_workbook_options options{};
  options.tmpdir = const_cast<char*>(tmpdir.constData());
  // Each row goes to the sheet's scratch file once the next is begun, so memory stays flat
  // whatever the school's size; every row is written top to bottom, left to right.
  options.constant_memory = LXW_TRUE;
  book_ = workbook_new_opt(partial_native.constData(), &options);
  if (book_ == nullptr) {
    QFile::remove(partial_);
    failure_ = QStringLiteral("Excelファイルを作成できませんでした。");
  }
}

WorkbookFile::~WorkbookFile() { abandon(); }

void WorkbookFile::abandon() {
  if (book_ == nullptr) return;
  workbook_close(book_);
  book_ = nullptr;
  QFile::remove(partial_);
}

QString WorkbookFile::finish() {
  const lxw_error closed = workbook_close(book_);
  book_ = nullptr;
  if (closed != LXW_NO_ERROR) {
    QFile::remove(partial_);
    return QStringLiteral(
               "Excelファイルを書き込めませんでした。ディスクの空き容量と、保存先に"
               "書き込む権限があるかを確かめてください。\n詳細: ") +
           lxw_reason(closed);
  }
  // The pupils' remarks: readable by the teacher alone, and on the disk before it replaces the
  // old file.
  make_private(partial_);
  if (const auto failure = durable_rename(partial_, path_)) {
    QFile::remove(partial_);
    return QStringLiteral("「") + QFileInfo(path_).fileName() +
           QStringLiteral(
               "」を置き換えられませんでした。ほかのプログラム（Excel "
               "など）でそのファイルを開いていないか確かめてください。\n") +
           *failure;
  }
  return {};
}

ExportResult write_workbook(const QString& path, const QString& title_text,
                            const ClassSource& next) {
  WorkbookFile file(path);
  if (!file.failure().isEmpty()) return ExportResult::failed(file.failure());
  lxw_workbook* wb = file.book();
  // Nothing is left behind when a class cannot be written.
  const auto abandon = [&](const QString& why) {
    file.abandon();
    return ExportResult::failed(why);
  };

  lxw_format* title = title_format(wb);
  lxw_format* header = heading_format(wb);

  lxw_format* key_cell[2] = {body_format(wb, false, false), body_format(wb, false, true)};
  lxw_format* remark_cell[2] = {body_format(wb, true, false), body_format(wb, true, true)};

  SheetNamer namer;
  QStringList not_whole;
  bool any_sheet = false;
  for (;;) {
    std::optional<ExportClass> next_class;
    try {
      next_class = next();
    } catch (...) {
      file.abandon();
      throw;
    }
    if (!next_class) break;
    const ExportClass& c = *next_class;
    if (const auto problem = class_problem(c)) return abandon(*problem);
    const QStringList& subjects = columns_of(c);
    const auto last_col = static_cast<lxw_col_t>(subjects.size() + 1);
    const QString sheet = namer.next(c.class_name);
    lxw_worksheet* ws = workbook_add_worksheet(wb, sheet.toUtf8().constData());
    if (ws == nullptr) {
      return abandon(QStringLiteral("シート名「") + sheet +
                     QStringLiteral("」を作成できませんでした。"));
    }
    any_sheet = true;

    // Every cell's result is checked: a value the library refuses must not go missing quietly.
    lxw_error refused = LXW_NO_ERROR;
    const auto check = [&](lxw_error result) {
      if (result != LXW_NO_ERROR && refused == LXW_NO_ERROR) refused = result;
    };
    const QString heading = title_text + QStringLiteral(" [") + c.class_name +
                            QStringLiteral(" (担任: ") + c.teacher_name + QStringLiteral(" 先生)]");
    check(worksheet_set_row(ws, 0, 35, nullptr));
    check(worksheet_merge_range(ws, 0, 0, 0, last_col, heading.toUtf8().constData(), title));

    check(worksheet_set_row(ws, 2, 25, nullptr));
    check(worksheet_write_string(ws, 2, 0, "番", header));
    check(worksheet_write_string(ws, 2, 1, "氏名", header));
    for (qsizetype si = 0; si < subjects.size(); ++si) {
      check(worksheet_write_string(ws, 2, static_cast<lxw_col_t>(si + 2),
                                   subjects[si].toUtf8().constData(), header));
    }

    for (qsizetype i = 0; i < c.students.size(); ++i) {
      const ExportStudent& s = c.students[i];
      const auto row = static_cast<lxw_row_t>(3 + i);
      const int zebra = i % 2 == 1 ? 1 : 0;
      // The row is as tall as its longest remark, up to what a row can be.
      int lines = 0;
      for (qsizetype si = 0; si < s.remarks.size() && si < subjects.size(); ++si) {
        if (!s.remarks[si] || s.remarks[si]->isEmpty()) continue;
        const int remark_height = remark_lines(QByteArrayView(*s.remarks[si]));
        lines = std::max(lines, remark_height);
        if (remark_height * LINE_POINTS + CELL_PADDING_POINTS > MAX_ROW_POINTS) {
          not_whole.append(QStringLiteral("%1 %2番 %3（%4）")
                               .arg(c.class_name, s.attendance_number, s.name, subjects[si]));
        }
      }
      check(worksheet_set_row(ws, row, row_height_for_lines(lines), nullptr));
      bool is_number = false;
      const double number = s.attendance_number.toDouble(&is_number);
      if (is_number) {
        check(worksheet_write_number(ws, row, 0, number, key_cell[zebra]));
      } else if (s.attendance_number.isEmpty()) {
        check(worksheet_write_blank(ws, row, 0, key_cell[zebra]));
      } else {
        check(worksheet_write_string(ws, row, 0, s.attendance_number.toUtf8().constData(),
                                     key_cell[zebra]));
      }
      if (s.name.isEmpty()) {
        check(worksheet_write_blank(ws, row, 1, key_cell[zebra]));
      } else {
        check(worksheet_write_string(ws, row, 1, s.name.toUtf8().constData(), key_cell[zebra]));
      }
      for (qsizetype si = 0; si < subjects.size(); ++si) {
        const auto col = static_cast<lxw_col_t>(si + 2);
        const std::optional<QByteArray>* remark = si < s.remarks.size() ? &s.remarks[si] : nullptr;
        if (remark && *remark && !(*remark)->isEmpty()) {
          check(worksheet_write_string(ws, row, col, (*remark)->constData(), remark_cell[zebra]));
        } else {
          check(worksheet_write_blank(ws, row, col, remark_cell[zebra]));
        }
      }
    }
    check(worksheet_set_column(ws, 0, 0, 6, nullptr));
    check(worksheet_set_column(ws, 1, 1, 16, nullptr));
    check(worksheet_set_column(ws, 2, last_col, SUBJECT_COLUMN_UNITS, nullptr));
    // On paper: A4 landscape, one page wide, the title and headings on every page, narrow
    // margins, the sheet's name and the page in the footer.
    worksheet_set_landscape(ws);
    worksheet_set_paper(ws, 9);
    worksheet_fit_to_pages(ws, 1, 0);
    check(worksheet_repeat_rows(ws, 0, 2));
    worksheet_set_margins(ws, 0.25, 0.25, 0.75, 0.75);
    worksheet_center_horizontally(ws);
    check(worksheet_set_footer(ws, "&C&A　ページ &P / &N"));
    if (refused != LXW_NO_ERROR) {
      return abandon(QStringLiteral("「") + c.class_name +
                     QStringLiteral("」のシートに書き込めない値がありました。\n詳細: ") +
                     lxw_reason(refused));
    }
  }
  if (!any_sheet) workbook_add_worksheet(wb, "Sheet1");

  if (const QString failure = file.finish(); !failure.isEmpty()) {
    return ExportResult::failed(failure);
  }
  return {true, {}, not_whole};
}

}  // namespace fumidori
