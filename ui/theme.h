// The flat theme: one style sheet on the Fusion style, and the fonts of labels and text areas.
#pragma once

#include <QFont>
#include <QSize>
#include <QString>

class QComboBox;
class QLineEdit;
class QPlainTextEdit;

namespace fumidori {

inline const QString COLOR_PRIMARY = QStringLiteral("#2C3E50");
inline const QString COLOR_SECONDARY = QStringLiteral("#18BC9C");
inline const QString COLOR_BG = QStringLiteral("#F8F9FA");
inline const QString COLOR_AI = QStringLiteral("#8E44AD");
inline const QString COLOR_WARN = QStringLiteral("#E74C3C");
inline const QString FONT_FAMILY = QStringLiteral("BIZ UDPGothic");
inline const QString TEXT_FONT_FAMILY = QStringLiteral("MS Gothic");
inline const QString EMOJI_FONT_FAMILY = QStringLiteral("Noto Color Emoji");

inline constexpr int WINDOW_WIDTH = 1280;
inline constexpr int WINDOW_HEIGHT = 920;

// The window's first size: 1280 x 920, shrunk to what the screen can show so no control is out of
// reach.
QSize initial_window_size(const QSize& available);

// Labels and buttons that show emoji: the Japanese UI family, then colour emoji.
QFont ui_font(int point_size, bool bold = false);
// Labels without emoji: the Japanese UI family alone. Each layout of a text in a family list
// holding the colour emoji font decodes the bitmaps of its emoji again, so the lines that change
// at every student carry that font only while they show an emoji.
QFont plain_font(int point_size, bool bold = false);
// Whether the text holds a character drawn as a colour emoji: one shown as emoji by default, or a
// symbol followed by a variation selector 16.
bool shows_emoji(const QString& text);
// ui_font for a text that shows emoji, plain_font for one that does not.
QFont font_for_text(const QString& text, int point_size, bool bold = false);
// Text areas: "MS Gothic" (or its stand-in) alone; what a teacher types is text, not marks.
QFont text_font(int point_size);
// Where "MS Gothic" is missing (anything but Windows), BIZ UDGothic stands in; emoji follow the
// text.
void install_font_fallbacks();
// Application-wide: Fusion style, the UI font, and Japanese texts in Qt's own dialogs.
void setup_application_look();

QString window_style_sheet();

// Widths given in characters, measured like a "0" of the widget's font.
void set_width_in_chars(QLineEdit* entry, int chars);
void set_width_in_chars(QComboBox* combo, int chars);

// The height of a text area showing this many lines of its font.
int height_for_lines(const QPlainTextEdit* edit, int lines);

// A flat, coloured button with white bold text.
QString flat_button_style(const QString& background, int point_size, int padding_v, int padding_h);
// The same rules for the buttons `selector` names, to go in a style sheet over many widgets.
QString flat_button_rules(const QString& selector, const QString& background, int point_size,
                          int padding_v, int padding_h);

}  // namespace fumidori
