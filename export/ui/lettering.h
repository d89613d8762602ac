// Lettering for printed pages: each character in the first installed font that has it, and a
// record of which glyph stood for which character, so that a PDF stays searchable.
#pragma once

#include <QFont>
#include <QHash>
#include <QList>
#include <QPainter>
#include <QRawFont>
#include <QRectF>
#include <QString>
#include <QStringList>
#include <map>
#include <vector>

#include "export/pdf_text_map.h"

namespace fumidori {

// Draws every character in the first installed font that has it (the page's own font, then the
// system's Japanese fonts), and keeps which glyph of which face stood for which character, so
// that the file can be told afterwards; a character no font has is noted with whose it is.
class Lettering {
 public:
  explicit Lettering(QPainter& painter);

  // Whose text is drawn now, for the list of characters no font has.
  void set_owner(const QString& owner) { owner_ = owner; }

  // A line from the left of `rect`, centred in its height.
  void line(const QRectF& rect, const QString& text, const QFont& base);

  // A set line cell by cell from `first_cell`: a full-width character centred in a cell, a
  // half-width one in half a cell.
  void cells(const QRectF& first_cell, const QString& text, const QFont& base);

  // For placing glyph by glyph: the face that draws `c` (the base font's own where it has it;
  // noted as missing when no face has it) and its glyph there.
  struct Letter {
    int face = 0;
    quint32 glyph = 0;
    bool found = false;  // false: no installed font has the character (noted as missing)
  };
  Letter letter(char32_t c, const QFont& base);
  // Whether the base font itself (no fallback) has `c`.
  bool has_own(char32_t c, const QFont& base);
  // The raw face of a letter, at its font's size.
  const QRawFont& raw(int face) const { return faces_[static_cast<size_t>(face)].raw; }
  // Notes that `glyph` of `face` was drawn for `c`, in the order the page draws them.
  void note_drawn(int face, quint32 glyph, char32_t c);

  QList<DrawnFace> drawn() const;
  const QStringList& missing() const { return missing_; }

 private:
  struct Face {
    QFont font;
    QRawFont raw;
    QString key;  // one face of one font file: what the PDF writer embeds once
  };

  int face_of(const QFont& font);
  // The face a character is drawn in: the base font's own where it has the character.
  int face_for(char32_t c, const QFont& base);
  void record(const Face& face, char32_t c);

  QPainter& painter_;
  QStringList fallbacks_;
  std::vector<Face> faces_;
  QHash<QString, int> face_index_;
  QHash<QString, int> chosen_;
  std::map<QString, DrawnFace> drawn_;
  QString owner_;
  QStringList missing_;
};

}  // namespace fumidori
