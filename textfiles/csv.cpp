#include "textfiles/csv.h"

#include "domain/domain.h"
#include "platform/text_decoding.h"

namespace fumidori {

namespace {

class RowSink final : public CsvSink {
 public:
  QList<RosterRow> rows;
  void field(int column, const QByteArray& utf8) override {
    current_.cells[column] = Cell::of_text(QString::fromUtf8(utf8));
  }
  void end_row(int length) override {
    current_.length = length;
    rows.append(std::move(current_));
    current_ = RosterRow{};
  }

 private:
  RosterRow current_;
};

// What a spreadsheet takes for a formula when a field begins with it.
bool formula_like(QStringView text) {
  return !text.isEmpty() && QStringView(u"=+-@\t\r").contains(text.front());
}

class ListSink final : public CsvSink {
 public:
  ListSink(const QStringList& headings, const QString& what, int max_rows,
           const std::function<void(const ListRow&)>& row)
      : headings_(headings), what_(what), max_rows_(max_rows), row_(row) {}

  void field(int column, const QByteArray& utf8) override {
    if (utf8.isEmpty()) {
      if (column < headings_.size()) current_.fields << QString();
      return;
    }
    QString text = QString::fromUtf8(utf8);
    text.remove(QChar(0));
    if (!strip(text).isEmpty()) blank_ = false;
    if (column >= headings_.size()) return;
    // The apostrophe the writer put before a formula-like field.
    if (text.startsWith(QLatin1Char('\'')) && formula_like(QStringView(text).mid(1)))
      text.remove(0, 1);
    current_.fields << text;
  }

  void end_row(int length) override {
    current_.number = ++rows_seen_;
    current_.length = length;
    if (rows_seen_ == 1) {
      bool headed = length >= headings_.size();
      for (int c = 0; headed && c < headings_.size(); ++c)
        headed = current_.fields.value(c).trimmed() == headings_[c];
      if (!headed) {
        problem = QStringLiteral(
                      "1行目が見出し「%1」ではありません。%2のCSVファイルか確かめて"
                      "ください。")
                      .arg(headings_.join(QLatin1Char(',')), what_);
      }
    } else if (!blank_) {
      if (++rows_kept_ > max_rows_) {
        problem = QStringLiteral(
                      "%1のファイルから読み込めるのは %2 行までですが、このファイルにはそれより"
                      "多くの行があります。ファイルを分けて読み込んでください。")
                      .arg(what_)
                      .arg(max_rows_);
      } else {
        row_(current_);
      }
    }
    current_ = ListRow{};
    blank_ = true;
  }

  bool stop() const override { return !problem.isEmpty(); }

  QString problem;

 private:
  const QStringList& headings_;
  const QString& what_;
  const int max_rows_;
  const std::function<void(const ListRow&)>& row_;
  ListRow current_;
  bool blank_ = true;
  qsizetype rows_seen_ = 0;
  int rows_kept_ = 0;
};

}  // namespace

std::optional<QByteArray> decode_text_utf8(const QByteArray& bytes, bool windows_first) {
  static const QByteArray BOM("\xEF\xBB\xBF");
  if (auto text = decode_to_utf8("UTF-8", bytes.startsWith(BOM) ? bytes.mid(BOM.size()) : bytes, 1))
    return text;
  if (windows_first) {
    if (auto text = decode_to_utf8("CP932", bytes, 3)) return text;
  }
  // A half-width katakana byte becomes three bytes of UTF-8.
  if (auto text = decode_to_utf8("SHIFT_JIS", bytes, 3)) {
    // glibc reads the single bytes 0x5C and 0x7E as ¥ and ‾ (JIS X 0201); a roster means \ and ~.
    // Nothing else in Shift_JIS decodes to U+00A5 or U+203E.
    text->replace("\xC2\xA5", "\\");
    text->replace("\xE2\x80\xBE", "~");
    return text;
  }
  return decode_to_utf8("CP932", bytes, 3);
}

// Python's csv reader with its default dialect, as the roster format was defined by it: fields
// split at commas, quotes around a field hold commas, line ends and doubled quotes, and text after
// a closing quote stays in the field instead of swallowing the rows after it. Lines end at \n, \r
// or \r\n (universal newlines, so a line end inside quotes is \n); a blank line is an empty row;
// quotes still open at the end of the file end the last field there.
void split_csv(const QByteArray& utf8, CsvSink& sink) {
  enum class State { StartRecord, StartField, InField, InQuoted, QuoteInQuoted, EatNewline };
  State state = State::StartRecord;
  QByteArray field;
  qsizetype field_chars = 0;
  int column = 0;
  int record = 0;
  const auto save_field = [&] {
    sink.field(column++, field);
    field.clear();
    field_chars = 0;
  };
  const auto end_record = [&] {
    sink.end_row(column);
    column = 0;
    ++record;
  };
  const auto add = [&](char c) {
    // Counted in characters, as Python counts its field size limit.
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80 && ++field_chars > MAX_CSV_FIELD) {
      throw RosterFileError(
          QStringLiteral("CSVファイルの形式が正しくありません（%1行目の項目が長すぎます。"
                         "引用符 \" の閉じ忘れがないか確かめてください）。")
              .arg(record + 1));
    }
    field.append(c);
  };
  constexpr int EOL = -1;
  // One character of a line, or EOL after each line.
  const auto process = [&](int c) {
    switch (state) {
      case State::StartRecord:
        if (c == EOL) {
          end_record();  // a blank line
          return;
        }
        if (c == '\n') {
          state = State::EatNewline;
          return;
        }
        state = State::StartField;
        [[fallthrough]];
      case State::StartField:
        if (c == '\n' || c == EOL) {
          save_field();
          state = c == EOL ? State::StartRecord : State::EatNewline;
          if (c == EOL) end_record();
        } else if (c == '"') {
          state = State::InQuoted;
        } else if (c == ',') {
          save_field();
        } else {
          add(static_cast<char>(c));
          state = State::InField;
        }
        return;
      case State::InField:
        if (c == '\n' || c == EOL) {
          save_field();
          state = c == EOL ? State::StartRecord : State::EatNewline;
          if (c == EOL) end_record();
        } else if (c == ',') {
          save_field();
          state = State::StartField;
        } else {
          add(static_cast<char>(c));
        }
        return;
      case State::InQuoted:
        if (c == EOL) return;  // the record goes on in the next line
        if (c == '"') {
          state = State::QuoteInQuoted;
        } else {
          add(static_cast<char>(c));
        }
        return;
      case State::QuoteInQuoted:
        if (c == '"') {
          add('"');
          state = State::InQuoted;
        } else if (c == ',') {
          save_field();
          state = State::StartField;
        } else if (c == '\n' || c == EOL) {
          save_field();
          state = c == EOL ? State::StartRecord : State::EatNewline;
          if (c == EOL) end_record();
        } else {
          add(static_cast<char>(c));
          state = State::InField;
        }
        return;
      case State::EatNewline:
        if (c == EOL) {
          state = State::StartRecord;
          end_record();
        }
        return;
    }
  };

  const qsizetype size = utf8.size();
  bool line_open = false;
  for (qsizetype i = 0; i < size && !sink.stop(); ++i) {
    char c = utf8[i];
    if (c == '\r') {
      if (i + 1 < size && utf8[i + 1] == '\n') ++i;
      c = '\n';
    }
    process(static_cast<unsigned char>(c));
    line_open = true;
    if (c == '\n') {
      process(EOL);
      line_open = false;
    }
  }
  if (sink.stop()) return;
  if (line_open) process(EOL);
  if (state == State::InQuoted || state == State::QuoteInQuoted || !field.isEmpty()) {
    save_field();
    end_record();
  }
}

QString read_list_file(const QByteArray& bytes, const QStringList& headings, const QString& what,
                       int max_rows, const std::function<void(const ListRow&)>& row) {
  auto utf8 = decode_text_utf8(bytes, true);
  if (!utf8) {
    return QStringLiteral(
        "文字コードを読み取れませんでした。UTF-8 か Shift_JIS で保存したCSVファイルを選んで"
        "ください。");
  }
  ListSink sink(headings, what, max_rows, row);
  try {
    split_csv(*utf8, sink);
  } catch (const RosterFileError& e) {
    return e.message();
  }
  if (sink.problem.isEmpty() && utf8->isEmpty()) {
    sink.end_row(0);  // an empty file has no heading row
  }
  return sink.problem;
}

QString repeated_in_file_text(int repeated) {
  if (repeated == 0) return {};
  return QStringLiteral("\nファイルの中で重なっていた %1 件は、1件として読み込みました。")
      .arg(repeated);
}

QString fold_code_page_variants(QString text) {
  static const std::pair<char16_t, char16_t> pairs[] = {{0xFF5E, 0x301C}, {0xFF0D, 0x2212},
                                                        {0x2225, 0x2016}, {0xFFE0, 0x00A2},
                                                        {0xFFE1, 0x00A3}, {0xFFE2, 0x00AC}};
  for (QChar& c : text) {
    for (const auto& [windows, jis] : pairs) {
      if (c.unicode() == windows) c = QChar(jis);
    }
  }
  return text;
}

QByteArray csv_for_excel(const QList<QStringList>& rows) {
  const auto field = [](const QString& value) {
    const QString text = formula_like(value) ? QLatin1Char('\'') + value : value;
    if (!text.contains(QLatin1Char(',')) && !text.contains(QLatin1Char('"')) &&
        !text.contains(QLatin1Char('\n')) && !text.contains(QLatin1Char('\r'))) {
      return text;
    }
    QString quoted = text;
    quoted.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
  };
  QString text;
  for (const QStringList& row : rows) {
    QStringList fields;
    for (const QString& value : row) fields << field(value);
    text += fields.join(QLatin1Char(',')) + QStringLiteral("\r\n");
  }
  return QByteArray("\xEF\xBB\xBF") + text.toUtf8();
}

std::optional<QString> decode_roster_text(const QByteArray& bytes) {
  const auto utf8 = decode_text_utf8(bytes);
  if (!utf8) return std::nullopt;
  return QString::fromUtf8(*utf8);
}

std::optional<QList<RosterRow>> read_csv(const QByteArray& bytes) {
  const auto utf8 = decode_text_utf8(bytes);
  if (!utf8) return std::nullopt;
  RowSink sink;
  split_csv(*utf8, sink);
  return std::move(sink.rows);
}

}  // namespace fumidori
