/*
 * Draws text character by character in the first face that has each one, and keeps the pairs of
 * glyph and character, in drawing order, that the PDF's character maps are later made from. line()
 * and cells() draw and record in one go; a caller that places glyphs itself asks letter() for face
 * and glyph and then reports the drawing with note_drawn(). Faces are held once in faces_ and
 * named by their index, and the choice for a character is remembered per base font. The owner has
 * to be set before the text is drawn, and drawn() and missing() are read when the drawing is done.
 */
#include "export/ui/lettering.h"

#include <QFontDatabase>
#include <QFontMetricsF>
#include <QStringView>
#include <algorithm>

#include "domain/domain.h"
#include "platform/fonts.h"

namespace fumidori {

Lettering::Lettering(QPainter& painter) : painter_(painter) {
  for (const QString& family : fallback_font_families()) {
    // Qt would put some other font in place of a family that is not installed, so such names are
    // dropped; the order of the rest is the order of preference.
    if (QFontDatabase::hasFamily(family)) fallbacks_ << family;
  }
}

void Lettering::line(const QRectF& rect, const QString& text, const QFont& base) {
  double x = rect.x();
  QString run;
  int run_face = -1;
  const auto flush = [&] {
    if (run.isEmpty()) return;
    const Face& face = faces_[static_cast<size_t>(run_face)];
    painter_.setFont(face.font);
    const double width = QFontMetricsF(face.font, painter_.device()).horizontalAdvance(run);
    // The box is at least as wide as the run, so a text longer than `rect` goes on past its right
    // edge instead of being clipped.
    painter_.drawText(QRectF(x, rect.y(), std::max(width, rect.right() - x), rect.height()),
                      Qt::AlignLeft | Qt::AlignVCenter, run);
    for (const char32_t c : QStringView(run).toUcs4()) record(face, c);
    x += width;
    run.clear();
  };
  for (const char32_t c : QStringView(text).toUcs4()) {
    const int face = face_for(c, base);
    // The old run has to be drawn before run_face changes, as flush() takes its font from there.
    // With 𠮷 only in a fallback, 田𠮷田 is drawn as three runs.
    if (face != run_face) flush();
    run_face = face;
    run += QString::fromUcs4(&c, 1);
  }
  flush();
}

void Lettering::cells(const QRectF& first_cell, const QString& text, const QFont& base) {
  double x = first_cell.x();
  for (const char32_t c : QStringView(text).toUcs4()) {
    // In cells 10.5 points wide, "12田" starts its characters at 0, 5.25 and 10.5 points.
    const double width = is_half_width(c) ? first_cell.width() / 2 : first_cell.width();
    // face_for() may add to faces_ and so move its elements: this reference holds only until the
    // next call.
    const Face& face = faces_[static_cast<size_t>(face_for(c, base))];
    painter_.setFont(face.font);
    painter_.drawText(QRectF(x, first_cell.y(), width, first_cell.height()), Qt::AlignCenter,
                      QString::fromUcs4(&c, 1));
    record(face, c);
    x += width;
  }
}

// Only chooses, and records nothing. The returned index stays good because faces_ only grows.
Lettering::Letter Lettering::letter(char32_t c, const QFont& base) {
  Letter out;
  out.face = face_for(c, base);
  const QRawFont& face = faces_[static_cast<size_t>(out.face)].raw;
  const QList<quint32> glyphs = face.glyphIndexesForString(QString::fromUcs4(&c, 1));
  out.glyph = glyphs.isEmpty() ? 0 : glyphs.first();
  out.found = face.supportsCharacter(c);
  return out;
}

bool Lettering::has_own(char32_t c, const QFont& base) {
  QFont own = base;
  own.setStyleStrategy(QFont::NoFontMerging);
  return faces_[static_cast<size_t>(face_of(own))].raw.supportsCharacter(c);
}

void Lettering::note_drawn(int face, quint32 glyph, char32_t c) {
  drawn_[faces_[static_cast<size_t>(face)].key].glyphs.push_back({glyph, c});
}

// Ordered by face key, not by first use; within a face the pairs keep their drawing order.
QList<DrawnFace> Lettering::drawn() const {
  QList<DrawnFace> list;
  for (const auto& [key, face] : drawn_) list.append(face);
  return list;
}

int Lettering::face_of(const QFont& font) {
  const QRawFont raw = QRawFont::fromFont(font);
  const QString key = raw.familyName() + QLatin1Char('|') + raw.styleName() + QLatin1Char('|') +
                      QString::number(font.pointSizeF()) + QLatin1Char('|') +
                      QString::number(font.bold());
  const auto found = face_index_.constFind(key);
  if (found != face_index_.cend()) return *found;
  // The index key holds size and boldness, but the stored key only family and style: one face at
  // 14 and at 11 points makes two entries here that share one list in drawn_, as the PDF embeds
  // the face once.
  faces_.push_back({font, raw, raw.familyName() + QLatin1Char('|') + raw.styleName()});
  face_index_.insert(key, static_cast<int>(faces_.size() - 1));
  return static_cast<int>(faces_.size() - 1);
}

int Lettering::face_for(char32_t c, const QFont& base) {
  const QString cache_key = base.key() + QLatin1Char('|') + QString::number(c);
  const auto cached = chosen_.constFind(cache_key);
  if (cached != chosen_.cend()) return *cached;
  QFont own = base;
  // With merging on, Qt would quietly borrow a lacking character from another font, and its glyph
  // would be recorded under the wrong face.
  own.setStyleStrategy(QFont::NoFontMerging);
  int face = face_of(own);
  // Spaces, the full-width one included, and control characters stay in the base font and are
  // never listed as missing.
  const bool blank = QChar::isSpace(c) || c < 0x20;
  if (!blank && !faces_[static_cast<size_t>(face)].raw.supportsCharacter(c)) {
    bool found = false;
    for (const QString& family : fallbacks_) {
      QFont other = own;
      other.setFamilies({family});
      const int candidate = face_of(other);
      if (faces_[static_cast<size_t>(candidate)].raw.supportsCharacter(c)) {
        face = candidate;
        found = true;
        break;
      }
    }
    if (!found) {
      const QString entry =
          owner_ + QStringLiteral("「") + QString::fromUcs4(&c, 1) + QStringLiteral("」");
      // The same character can come here again in another size or weight; one entry per owner is
      // enough.
      if (!missing_.contains(entry)) missing_ << entry;
    }
  }
  chosen_.insert(cache_key, face);
  return face;
}

void Lettering::record(const Face& face, char32_t c) {
  const QList<quint32> glyphs = face.raw.glyphIndexesForString(QString::fromUcs4(&c, 1));
  if (glyphs.isEmpty()) return;
  drawn_[face.key].glyphs.push_back({glyphs.first(), c});
}

}  // namespace fumidori
