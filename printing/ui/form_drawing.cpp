/*
 * Lays out a form's fields in millimetres of the paper, draws them on an image, a printer or a
 * PDF, and lists texts that do not fit and characters without a glyph. For each field, choose
 * searches for a size and width by calling set_at. FieldPainter then gives the characters cells,
 * gathers their glyphs and flushes them before the next field, whose size and stretch may differ.
 * form_problems runs the same search without drawing. The painter must be scaled to millimetres
 * before a field is drawn. The alignment page sends its labels down the same path and adds
 * crosses.
 */
#include "printing/ui/form_drawing.h"

#include <QGlyphRun>
#include <QHash>
#include <QImage>
#include <QMutex>
#include <QPageLayout>
#include <QPagedPaintDevice>
#include <QRawFont>
#include <QStringView>
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "domain/domain.h"
#include "editing/frames.h"
#include "export/ui/lettering.h"
#include "ui/theme.h"

namespace fumidori {

namespace {

constexpr double MM_PER_PT = 25.4 / 72;
// Between the lines of a box without a frame, in ems.
constexpr double LINE_PITCH = 1.5;
constexpr double SIZE_STEP = 0.5;
constexpr double NARROWEST = 0.8;
constexpr double STRETCH_STEP = 0.05;
// Slack against rounding in the comparisons below. Without it a box exactly ten cells long could
// divide to 9.9999999 and lose its tenth cell to floor.
constexpr double EPS = 1e-6;

const QString TOO_LONG = QStringLiteral("入りきりません");

// One setting of a text in its box at one size and width.
struct Setting {
  QList<FrameLine> lines;
  double along = 0;   // a full cell's length along a line (mm)
  double across = 0;  // a line's thickness (mm)
  double pitch = 0;   // from one line to the next (mm)
  bool fits = false;
};

// Zero for a text without lines, so an empty setting passes the length check.
double max_cells(const QList<FrameLine>& lines) {
  double most = 0;
  for (const FrameLine& line : lines) most = std::max(most, line.cells);
  return most;
}

// Breaks the text into lines at one size and width and tells whether they stay in the box. "Along"
// is the reading direction: down the height in vertical writing, across the width otherwise.
// Stretch narrows the glyphs horizontally, so it shortens a horizontal line's cells but thins a
// vertical column.
Setting set_at(const FormField& field, const QString& text, double size_pt, double stretch) {
  const double em = size_pt * MM_PER_PT;
  const bool vertical = field.writing == Writing::Vertical;
  const double along_room = vertical ? field.box_mm.height() : field.box_mm.width();
  const double across_room = vertical ? field.box_mm.width() : field.box_mm.height();
  Setting s;
  s.along = vertical ? em : em * stretch;
  s.across = vertical ? em * stretch : em;
  if (field.frame_chars > 0 && field.frame_lines > 0) {
    // The frame's grid: its lines spread over the box, a hanging 、。 inside it too.
    s.lines = set_in_frame(text, field.frame_chars);
    s.pitch = across_room / field.frame_lines;
    // A short text is held to the size a full line would need: with 20 characters in an 80 mm line
    // a cell may be at most 4 mm, about 11.3 pt, even for three characters.
    const double cells = std::max<double>(field.frame_chars, max_cells(s.lines));
    s.fits = s.lines.size() <= field.frame_lines && cells * s.along <= along_room + EPS &&
             s.across <= s.pitch + EPS;
    return s;
  }
  // Whole cells in a line, at least one so that set_in_frame never gets zero. At 10.5 pt a cell is
  // about 3.70 mm, and a 60 mm line holds 16.
  const int chars = std::max(1, static_cast<int>(std::floor(along_room / s.along + EPS)));
  s.lines = set_in_frame(text, chars);
  // A hanging 、。 would stand outside the box: one cell fewer keeps it in.
  if (chars > 1 && max_cells(s.lines) * s.along > along_room + EPS) {
    // In the 60 mm example a line with a hanging mark takes 17 cells, 63 mm. Broken at 15 instead,
    // it takes 16 with its mark, about 59.3 mm.
    s.lines = set_in_frame(text, chars - 1);
  }
  s.pitch = s.across * LINE_PITCH;
  // The last line needs no spacing after it, so n lines take 1.5n − 0.5 thicknesses: three lines
  // of 3.70 mm need about 14.8 mm.
  const double needed = s.lines.isEmpty() ? 0 : s.across + (s.lines.size() - 1) * s.pitch;
  s.fits = needed <= across_room + EPS && max_cells(s.lines) * s.along <= along_room + EPS;
  return s;
}

// The size and width found, together with the lines broken at exactly that size, so that drawing
// need not break them again.
struct Chosen {
  FieldFit fit;
  Setting setting;
};

// Prefers a smaller size to narrowed glyphs. From 10.5 pt with a minimum of 9 it tries 10.5, 10
// and 9.5 at full width, then 9 at widths 1, 0.95, 0.9, 0.85 and 0.8, and stops at the first that
// fits.
Chosen choose(const FormField& field, const QString& text) {
  const double size = std::max(1.0, field.size_pt);
  // The size is raised to at least 1 first because std::clamp needs its lower bound not above the
  // upper one. A minimum larger than the wished size becomes that size, and the first loop is then
  // skipped.
  const double smallest = std::clamp(field.min_size_pt, 1.0, size);
  // Stops short of the smallest size, which the next loop tries at full width. A minimum off the
  // half-point steps, such as 9.2, is therefore still tried exactly.
  for (double s = size; s > smallest + EPS; s -= SIZE_STEP) {
    Setting setting = set_at(field, text, s, 1);
    if (setting.fits) return {{s, 1, true}, std::move(setting)};
  }
  for (double stretch = 1; stretch >= NARROWEST - EPS; stretch -= STRETCH_STEP) {
    Setting setting = set_at(field, text, smallest, stretch);
    if (setting.fits) return {{smallest, stretch, true}, std::move(setting)};
  }
  // Nothing fits: the tightest setting is still returned with its lines, so the text is drawn,
  // running out of its box, and reported.
  return {{smallest, NARROWEST, false}, set_at(field, text, smallest, NARROWEST)};
}

// An entry in texts wins even when it is empty, and its position must match the field's index.
// Only fields past the end of the list fall back to their own fixed text.
QString text_of(const PrintForm& form, const QStringList& texts, qsizetype i) {
  if (i < texts.size()) return texts[i];
  return form.fields[i].content == FieldContent::FixedText ? form.fields[i].text : QString();
}

bool drawn(const FormField& field, const DrawOptions& options) {
  return options.only_term.isEmpty() || field_of_term(field, options.only_term);
}

// 縦書き: the vertical presentation forms of what turns in a column.
char32_t vertical_form(char32_t c) {
  switch (c) {
    case U'，':
      return 0xFE10;
    case U'、':
      return 0xFE11;
    case U'。':
      return 0xFE12;
    case U'：':
      return 0xFE13;
    case U'；':
      return 0xFE14;
    case U'！':
      return 0xFE15;
    case U'？':
      return 0xFE16;
    case U'〖':
      return 0xFE17;
    case U'〗':
      return 0xFE18;
    case U'…':
      return 0xFE19;
    case U'‥':
      return 0xFE30;
    case U'—':
      return 0xFE31;
    case U'（':
      return 0xFE35;
    case U'）':
      return 0xFE36;
    case U'｛':
      return 0xFE37;
    case U'｝':
      return 0xFE38;
    case U'〔':
      return 0xFE39;
    case U'〕':
      return 0xFE3A;
    case U'【':
      return 0xFE3B;
    case U'】':
      return 0xFE3C;
    case U'《':
      return 0xFE3D;
    case U'》':
      return 0xFE3E;
    case U'〈':
      return 0xFE3F;
    case U'〉':
      return 0xFE40;
    case U'「':
      return 0xFE41;
    case U'」':
      return 0xFE42;
    case U'『':
      return 0xFE43;
    case U'』':
      return 0xFE44;
    case U'［':
      return 0xFE47;
    case U'］':
      return 0xFE48;
    default:
      // Zero sends place on to turning or shifting the character itself.
      return 0;
  }
}

// Turned a quarter in a column: the long vowel mark, dashes and waves, and brackets the font has no
// vertical form of.
bool turns_in_column(char32_t c) {
  // Several of these also have a vertical form above. They are turned only when has_own denies
  // that form, because place asks for the form first.
  static const std::u32string turned =
      U"ー〜～－―‐‑–…‥—（）「」『』【】〔〕〈〉《》［］｛｝〖〗＝→←";
  return turned.find(c) != std::u32string::npos;
}

bool small_kana(char32_t c) {
  static const std::u32string kana = U"ぁぃぅぇぉっゃゅょゎァィゥェォッャュョヮヵヶ";
  return kana.find(c) != std::u32string::npos;
}

// The field's family at one size for every size: the faces are the same.
QFont base_font(const FormField& field) {
  QFont base;
  base.setFamilies({field.font_family.isEmpty() ? FORM_DEFAULT_FONT : field.font_family});
  // The 12 pt only serves to find faces. Metrics and advances are divided by the face's pixel size
  // and scaled to the field's em later.
  base.setPointSizeF(12);
  return base;
}

// Problems found before drawing: the text longer than its box, characters no installed font has.
QString lacking_characters(Lettering& lettering, const QFont& base, const QString& text) {
  QString lacking;
  for (const char32_t c : QStringView(text).toUcs4()) {
    // Spaces and control characters leave no ink, so a missing glyph for them is no problem. The
    // same test in FieldPainter::draw must stay in step with this one.
    if (QChar::isSpace(c) || c < 0x20) continue;
    if (!lettering.letter(c, base).found) {
      const QString shown = QString::fromUcs4(&c, 1);
      if (!lacking.contains(shown)) lacking += shown;
    }
  }
  return lacking;
}

QString lacking_problem(const QString& lacking) {
  return QStringLiteral("印刷できない文字があります「") + lacking + QStringLiteral("」");
}

// Draws the fields' glyphs: upright ones gathered per face into one run, turned ones one by one.
class FieldPainter {
 public:
  FieldPainter(QPainter& painter, Lettering& lettering)
      : painter_(painter), lettering_(lettering) {}

  // Sets and draws one field; a text that does not fit is red in the preview.
  void draw(const FormField& field, const QString& text, const QPointF& offset, bool preview,
            QList<FieldProblem>* problems, int index) {
    const Chosen chosen = choose(field, text);
    const bool red = preview && !chosen.fit.fits;
    const QFont base = base_font(field);
    // Gives each family a small number, 0, 1, 2 and so on, which together with the code point keys
    // the letter caches. It must be set before place is called, or letters of the previous field's
    // family would be used.
    auto known = families_.constFind(base.families().first());
    if (known == families_.cend())
      known = families_.insert(base.families().first(), families_.size());
    family_ = *known;
    const double em = chosen.fit.size_pt * MM_PER_PT;
    const double stretch = chosen.fit.stretch;
    const bool vertical = field.writing == Writing::Vertical;
    const QRectF box = field.box_mm.translated(offset);
    const Setting& s = chosen.setting;
    const bool framed = field.frame_chars > 0 && field.frame_lines > 0;
    const double along_room = vertical ? box.height() : box.width();
    const double across_room = vertical ? box.width() : box.height();
    QString lacking;
    for (qsizetype i = 0; i < s.lines.size(); ++i) {
      const FrameLine& line = s.lines[i];
      // Where the line lies across: a lone line in the middle of a box without a frame.
      double across_start = i * s.pitch;
      // In a frame the cell is as thick as the grid's pitch, which centres the glyph in its ruled
      // line. Otherwise it is only as thick as the line.
      double across_size = framed ? s.pitch : s.across;
      if (!framed && s.lines.size() == 1) {
        across_start = 0;
        // The line's own thickness is the lower limit, for a box thinner than its text.
        across_size = std::max(across_room, s.across);
      }
      const QList<uint> chars = QStringView(line.text).toUcs4();
      const double extent = line.cells * s.along;
      double start = 0;
      double gap = 0;
      // When the line is longer than the box, the start goes negative: a centred line runs out at
      // both ends, a right-aligned one at its beginning.
      switch (field.align) {
        case Align::Left:
          break;
        case Align::Center:
          start = (along_room - extent) / 2;
          break;
        case Align::Right:
          start = along_room - extent;
          break;
        case Align::Distributed:
          // A lone character has no gap to widen and would divide by zero below, so it is centred.
          if (chars.size() == 1) {
            start = (along_room - extent) / 2;
          } else if (extent < along_room) {
            // Five characters of 4 mm in a 40 mm line leave 20 mm, shared as four gaps of 5 mm;
            // the first and last touch the ends.
            gap = (along_room - extent) / (chars.size() - 1);
          }
          break;
      }
      double along = start;
      for (qsizetype j = 0; j < chars.size(); ++j) {
        const char32_t c = chars[j];
        const double length = (is_half_width(c) ? 0.5 : 1) * s.along;
        // Vertical lines are counted from the box's right edge, so the first column is the
        // rightmost.
        QRectF cell =
            vertical ? QRectF(box.right() - across_start - across_size, box.top() + along,
                              across_size, length)
                     : QRectF(box.left() + along, box.top() + across_start, length, across_size);
        // Moves on before blanks are skipped, so that a space keeps its room.
        along += length + gap;
        if (QChar::isSpace(c) || c < 0x20) continue;
        if (!place(c, cell, base, em, stretch, vertical)) {
          const QString shown = QString::fromUcs4(&c, 1);
          if (!lacking.contains(shown)) lacking += shown;
        }
      }
    }
    painter_.setPen(red ? QColor(COLOR_WARN) : QColor(Qt::black));
    // Flushed for each field, since the pen, the stretch and em_ hold for one field only.
    flush(box.topLeft(), stretch);
    if (problems) {
      if (!chosen.fit.fits) problems->append({index, TOO_LONG});
      if (!lacking.isEmpty()) {
        problems->append({index, lacking_problem(lacking)});
      }
    }
  }

 private:
  // Kept as fractions of the em, so one entry per face serves all sizes.
  struct Metrics {
    double ascent = 0;  // per em
    double descent = 0;
  };
  // A glyph to be turned about its cell's centre. It carries its own em, and its advance is in
  // millimetres before narrowing.
  struct Turned {
    int face;
    quint32 glyph;
    char32_t c;
    QPointF centre;
    double em;
    double advance;
  };
  // Glyphs of one face for one drawGlyphRun call. The three lists run in parallel; chars is kept
  // so that note_drawn can pair each glyph with its character.
  struct Run {
    QList<quint32> glyphs;
    QList<QPointF> positions;
    std::vector<char32_t> chars;
  };

  // The pixel size is the em in millimetres, because one painter unit is one millimetre. The key
  // holds the face above and the em in ten-thousandths below: 3.7042 mm gives 37042. The reference
  // points into the hash and may not outlive a later insertion.
  const QRawFont& sized(int face, double em) {
    const qint64 key =
        (static_cast<qint64>(face) << 32) | static_cast<qint64>(std::lround(em * 1e4));
    auto found = sized_.find(key);
    if (found == sized_.end()) {
      QRawFont raw = lettering_.raw(face);
      raw.setPixelSize(em);
      found = sized_.insert(key, raw);
    }
    return *found;
  }
  const Metrics& metrics(int face) {
    auto found = metrics_.find(face);
    if (found == metrics_.end()) {
      const QRawFont& raw = lettering_.raw(face);
      found =
          metrics_.insert(face, {raw.ascent() / raw.pixelSize(), raw.descent() / raw.pixelSize()});
    }
    return *found;
  }
  // The advance per em, taken from the design metrics, so it scales to any size without a size's
  // hinting.
  double advance(int face, quint32 glyph) {
    const qint64 key = (static_cast<qint64>(face) << 32) | glyph;
    auto found = advances_.find(key);
    if (found == advances_.end()) {
      const QRawFont& raw = lettering_.raw(face);
      QPointF adv;
      raw.advancesForGlyphIndexes(&glyph, &adv, 1, QRawFont::UseDesignMetrics);
      found = advances_.insert(key, adv.x() / raw.pixelSize());
    }
    return *found;
  }

  // The letter of `c` in the field's family, looked up once a page.
  Lettering::Letter letter(char32_t c, const QFont& base) {
    const quint64 key = (static_cast<quint64>(family_) << 32) | c;
    auto found = letters_.constFind(key);
    if (found == letters_.cend()) found = letters_.insert(key, lettering_.letter(c, base));
    return *found;
  }
  bool has_own(char32_t c, const QFont& base) {
    const quint64 key = (static_cast<quint64>(family_) << 32) | c;
    auto found = own_.constFind(key);
    if (found == own_.cend()) found = own_.insert(key, lettering_.has_own(c, base));
    return *found;
  }

  // One character centred in its cell (mm); false when no installed font has it.
  bool place(char32_t c, const QRectF& cell, const QFont& base, double em, double stretch,
             bool vertical) {
    // The order of the tests matters: a vertical form the font has is used upright and unshifted,
    // and only without one is the character turned or, failing that, shifted.
    bool turn = false;
    QPointF shift;
    char32_t shown = c;
    if (vertical) {
      const char32_t form = vertical_form(c);
      if (form && has_own(form, base)) {
        shown = form;
      } else if (turns_in_column(c) || is_half_width(c)) {
        turn = true;
      } else if (c == U'、' || c == U'。' || c == U'，' || c == U'．') {
        // The horizontal form's mark sits low at the left: in a column it goes up to the right.
        shift = {0.55 * em * stretch, -0.55 * em};
      } else if (small_kana(c)) {
        // Small kana move towards the upper right of their cell, 0.4 mm each way at a 4 mm em
        // without narrowing. Negative y is up.
        shift = {0.1 * em * stretch, -0.1 * em};
      }
    }
    const Lettering::Letter letter = this->letter(shown, base);
    if (!letter.found) return false;
    const Metrics& m = metrics(letter.face);
    const double width = advance(letter.face, letter.glyph) * em;
    const QPointF centre = cell.center() + shift;
    if (turn) {
      turned_.push_back({letter.face, letter.glyph, shown, centre, em, width});
      return true;
    }
    Run& run = runs_[letter.face];
    run.glyphs.append(letter.glyph);
    // x is divided by the stretch because flush scales it back. With centre 10, width 4 and
    // stretch 0.8 it is (10 − 1.6) / 0.8 = 10.5, which lands at 8.4, the left edge of a 3.2 mm
    // glyph centred on 10. The baseline lies below the centre by half of ascent minus descent, so
    // the two extents are centred together.
    run.positions.append(QPointF((centre.x() - width * stretch / 2) / stretch,
                                 centre.y() + (m.ascent - m.descent) / 2 * em));
    run.chars.push_back(shown);
    em_ = em;
    return true;
  }

  // Draws what `place` gathered: the runs in the field's own frame narrowed by `stretch`.
  void flush(const QPointF& origin, double stretch) {
    for (auto it = runs_.begin(); it != runs_.end(); ++it) {
      Run& run = it.value();
      if (run.glyphs.isEmpty()) continue;
      // Takes the origin out of the positions, divided by the stretch in x, since the translate
      // below adds it back unscaled.
      for (QPointF& p : run.positions) p -= QPointF(origin.x() / stretch, origin.y());
      QGlyphRun glyphs;
      glyphs.setRawFont(sized(it.key(), em_));
      glyphs.setGlyphIndexes(run.glyphs);
      glyphs.setPositions(run.positions);
      painter_.save();
      painter_.translate(origin);
      painter_.scale(stretch, 1);
      painter_.drawGlyphRun(QPointF(0, 0), glyphs);
      painter_.restore();
      for (qsizetype i = 0; i < run.glyphs.size(); ++i) {
        lettering_.note_drawn(it.key(), run.glyphs[i], run.chars[static_cast<size_t>(i)]);
      }
    }
    // Without this the next field would draw these glyphs again at its own size and stretch.
    runs_.clear();
    for (const Turned& t : turned_) {
      const Metrics& m = metrics(t.face);
      QGlyphRun glyph;
      glyph.setRawFont(sized(t.face, t.em));
      glyph.setGlyphIndexes({t.glyph});
      glyph.setPositions({QPointF(-t.advance / 2, (m.ascent - m.descent) / 2 * t.em)});
      painter_.save();
      painter_.translate(t.centre);
      painter_.scale(stretch, 1);
      // Called last, so it acts on the glyph first: the glyph is turned, and then the scale
      // narrows it across the column, leaving its length down the column as it is.
      painter_.rotate(90);
      painter_.drawGlyphRun(QPointF(0, 0), glyph);
      painter_.restore();
      lettering_.note_drawn(t.face, t.glyph, t.c);
    }
    turned_.clear();
  }

  QPainter& painter_;
  Lettering& lettering_;
  QHash<qint64, QRawFont> sized_;
  QHash<int, Metrics> metrics_;
  QHash<qint64, double> advances_;
  // runs_ and turned_ hold a single field's glyphs between place and flush; the other hashes are
  // caches kept as long as the painter object.
  QHash<int, Run> runs_;
  std::vector<Turned> turned_;
  QHash<QString, int> families_;
  QHash<quint64, Lettering::Letter> letters_;
  QHash<quint64, bool> own_;
  int family_ = 0;
  double em_ = 0;
};

// The scan of the blank card, decoded once for the pages that follow; for a preview also scaled
// once to the page's size in dots, so that a page turn draws it without scaling.
QImage background_of(const QByteArray& bytes, const QSize& dots) {
  // The cache is shared by all callers in the process, so the lock is held through decoding and
  // scaling as well.
  static QMutex mutex;
  static QByteArray last_bytes;
  static QImage last;
  static QImage scaled;
  const QMutexLocker lock(&mutex);
  // The same data when shared with the copy kept here: it detaches before it can change.
  if (bytes.constData() != last_bytes.constData() || bytes.size() != last_bytes.size()) {
    last = QImage::fromData(bytes);
    // Holding this copy keeps the buffer alive, so its address cannot be reused for another
    // picture while it serves as the key. It is kept even if decoding failed, so a broken picture
    // is not decoded again for each page.
    last_bytes = bytes;
    // A new picture at the same page size would otherwise be answered with the old one's scaled
    // copy.
    scaled = QImage();
  }
  if (dots.isEmpty() || last.isNull()) return last;
  // Only the latest size is kept; another size is scaled from the full picture, not from the
  // previous copy, so quality does not wear away.
  if (scaled.size() != dots) {
    scaled = last.scaled(dots, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  }
  return scaled;
}

}  // namespace

// Uses the same search as the drawing, so the reported size and width are those that will be
// drawn.
FieldFit fit_field(const FormField& field, const QString& text) { return choose(field, text).fit; }

QList<FieldProblem> form_problems(const PrintForm& form, const QStringList& texts,
                                  const DrawOptions& options) {
  QList<FieldProblem> problems;
  QPainter idle;  // the lettering draws nothing here: it only finds the faces
  Lettering lettering(idle);
  for (qsizetype i = 0; i < form.fields.size(); ++i) {
    const FormField& field = form.fields[i];
    if (!drawn(field, options)) continue;
    const QString text = text_of(form, texts, i);
    if (text.isEmpty()) continue;
    // A field can be listed twice, first as too long and then for its lacking characters. The
    // index is its place in form.fields, counting skipped fields too.
    if (!fit_field(field, text).fits) problems.append({static_cast<int>(i), TOO_LONG});
    const QString lacking = lacking_characters(lettering, base_font(field), text);
    if (!lacking.isEmpty()) problems.append({static_cast<int>(i), lacking_problem(lacking)});
  }
  return problems;
}

void use_millimetres(QPainter& painter, const QSizeF& paper_mm) {
  QPaintDevice* device = painter.device();
  if (auto* paged = dynamic_cast<QPagedPaintDevice*>(device)) {
    // The device's origin is the corner of its printable area.
    const QRectF paint = paged->pageLayout().paintRect(QPageLayout::Millimeter);
    painter.scale(device->logicalDpiX() / 25.4, device->logicalDpiY() / 25.4);
    // Comes after the scale, so the shift is in millimetres: with 5 mm margins the paper's point
    // (5, 5) falls on the device's origin.
    painter.translate(-paint.left(), -paint.top());
    return;
  }
  const double ratio = device->devicePixelRatioF();
  // The smaller ratio shows the whole paper undistorted: 420 by 600 units for 210 by 297 mm give 2
  // units a millimetre, with the height to spare.
  const double scale = std::min(device->width() / ratio / paper_mm.width(),
                                device->height() / ratio / paper_mm.height());
  painter.scale(scale, scale);
}

void draw_form_page(QPainter& painter, const PrintForm& form, const QStringList& texts,
                    const DrawOptions& options, QList<FieldProblem>* problems) {
  Lettering lettering(painter);
  draw_form_page(painter, lettering, form, texts, options, problems);
}

void draw_form_page(QPainter& painter, Lettering& lettering, const PrintForm& form,
                    const QStringList& texts, const DrawOptions& options,
                    QList<FieldProblem>* problems) {
  const QSizeF paper = paper_size_mm(form.paper, form.orientation);
  painter.save();
  // The scale multiplies whatever the painter already has, so a caller that has set up millimetres
  // must say so in the options or the page is scaled twice.
  if (!options.in_millimetres) use_millimetres(painter, paper);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  if (options.background && !form.background.isEmpty()) {
    const QRectF page(QPointF(0, 0), paper);
    // A printer or a PDF gets the scan as it is; a preview gets it in its own dots.
    const bool paged = dynamic_cast<QPagedPaintDevice*>(painter.device()) != nullptr;
    const bool plain = painter.transform().type() <= QTransform::TxScale;
    // An empty size asks background_of for the unscaled scan, also under a rotated painter, where
    // the mapped rectangle would not be the page's size.
    const QSize dots =
        paged || !plain ? QSize() : painter.transform().mapRect(page).toAlignedRect().size();
    const QImage scan = background_of(form.background, dots);
    if (!scan.isNull()) painter.drawImage(page, scan);
  }
  // Made after the scan is drawn, so the texts lie on top of it. The offset moves the texts only,
  // not the scan.
  FieldPainter fields(painter, lettering);
  for (qsizetype i = 0; i < form.fields.size(); ++i) {
    const FormField& field = form.fields[i];
    if (!drawn(field, options)) continue;
    const QString text = text_of(form, texts, i);
    if (text.isEmpty()) continue;
    fields.draw(field, text, options.offset_mm, options.preview, problems, static_cast<int>(i));
  }
  painter.restore();
}

// The four corners inset and the middle: on 210 by 297 mm these are (20, 20), (190, 20), (105,
// 148.5), (20, 277) and (190, 277).
QList<QPointF> alignment_marks_mm(const QSizeF& paper_mm) {
  constexpr double inset = 20;
  const double w = paper_mm.width();
  const double h = paper_mm.height();
  return {{inset, inset},
          {w - inset, inset},
          {w / 2, h / 2},
          {inset, h - inset},
          {w - inset, h - inset}};
}

void draw_alignment_page(QPainter& painter, PaperSize paper, Orientation orientation,
                         const QPointF& offset_mm) {
  const QSizeF size = paper_size_mm(paper, orientation);
  // The labels are fields of a form of their own, drawn as every form is.
  PrintForm labels;
  labels.paper = paper;
  labels.orientation = orientation;
  const auto label = [&](const QRectF& box, const QString& text, double points, Align align) {
    FormField field;
    field.text = text;
    field.box_mm = box;
    field.font_family = FORM_GOTHIC_FONT;
    field.size_pt = points;
    // Keeps the minimum from exceeding the wished size, while longer wording may shrink down to 6
    // pt.
    field.min_size_pt = std::min(points, 6.0);
    field.align = align;
    labels.fields << field;
  };
  label(QRectF(30, 30, size.width() - 60, 8), QStringLiteral("位置合わせ"), 14, Align::Center);
  label(QRectF(30, 40, size.width() - 60, 12),
        QStringLiteral("十字の中心が、書かれた位置（用紙の左上から mm）からどれだけずれて"
                       "印刷されたかを測ってください。右と下へのずれは＋、左と上へのずれは−です。"),
        9, Align::Left);
  const QList<QPointF> marks = alignment_marks_mm(size);
  for (const QPointF& mark : marks) {
    const QString where = QStringLiteral("(%1, %2)").arg(mark.x()).arg(mark.y());
    // Beside the cross, on the side towards the paper's middle.
    const bool right_half = mark.x() > size.width() / 2 + 1;
    // The 1 mm margin in the test counts the middle mark as left-hand despite rounding. A mark at
    // x = 190 gets its label from 158 to 188, one at 20 from 22 to 52.
    const QRectF box = right_half ? QRectF(mark.x() - 32, mark.y() + 1.5, 30, 5)
                                  : QRectF(mark.x() + 2, mark.y() + 1.5, 30, 5);
    label(box, where, 9, right_half ? Align::Right : Align::Left);
  }
  DrawOptions options;
  options.offset_mm = offset_mm;
  Lettering lettering(painter);
  // With no texts passed, text_of takes each label from its field, which relies on a new FormField
  // having FixedText as its content.
  draw_form_page(painter, lettering, labels, {}, options);

  // draw_form_page has restored the painter, so the millimetre scale is set up anew for the
  // crosses.
  painter.save();
  use_millimetres(painter, size);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(QPen(Qt::black, 0.2));
  painter.setBrush(Qt::NoBrush);
  for (const QPointF& mark : marks) {
    // The cross moves by the offset but its label names the unshifted position, so what is
    // measured is the error left after the offset.
    const QPointF at = mark + offset_mm;
    painter.drawLine(at - QPointF(6, 0), at + QPointF(6, 0));
    painter.drawLine(at - QPointF(0, 6), at + QPointF(0, 6));
    painter.drawEllipse(at, 3, 3);
  }
  painter.restore();
}

}  // namespace fumidori
