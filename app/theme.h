// The flat theme: one style sheet on the Fusion style, and the fonts of labels and text areas.
#pragma once

#include <QFont>
#include <QString>

class QComboBox;
class QLineEdit;
class QPlainTextEdit;

namespace fumidori {

// Labels and buttons: the Japanese UI family, then colour emoji.
QFont ui_font(int point_size, bool bold = false);
// Text areas: "MS Gothic" (or its stand-in), then colour emoji.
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

}  // namespace fumidori
