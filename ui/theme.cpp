#include "ui/theme.h"

#include <QApplication>
#include <QComboBox>
#include <QFontDatabase>
#include <QHash>
#include <QLibraryInfo>
#include <QLineEdit>
#include <QOperatingSystemVersion>
#include <QPainter>
#include <QPixmap>
#include <QPixmapCache>
#include <QPlainTextEdit>
#include <QProxyStyle>
#include <QStringView>
#include <QStyleFactory>
#include <QTextDocument>
#include <QTranslator>
#include <algorithm>
#include <iterator>
#include <utility>

#include "domain/domain.h"
#include "platform/fonts.h"

namespace fumidori {

QSize initial_window_size(const QSize& available) {
  if (!available.isValid() || available.isEmpty()) {
    return {WINDOW_WIDTH, WINDOW_HEIGHT};
  }
  return {std::min(WINDOW_WIDTH, available.width()), std::min(WINDOW_HEIGHT, available.height())};
}

namespace {

// The emoji font is listed for fontconfig's sake. Windows finds emoji through its own font
// linking, and Qt's GDI font engine crashes reading the character map of a colour emoji font (seen
// under Wine with Noto Color Emoji); there the text family alone is given, and a missing one is
// resolved by the substitutions of install_font_fallbacks().
// A family the system lacks is followed by the substitute it has: in a list of families Qt does
// not apply the substitutions itself, and the characters the missing family would draw (digits
// and Latin letters) would come from the next family, the emoji font, whose digits are keycap
// bases.
QStringList font_families(const QStringList& wanted) {
  static const bool windows =
      QOperatingSystemVersion::currentType() == QOperatingSystemVersion::Windows;
  // Asked for every label the window builds; the installed families do not change while it runs.
  static QHash<QStringList, QStringList> known;
  const auto found = known.constFind(wanted);
  if (found != known.cend()) return *found;
  install_font_fallbacks();
  QStringList& families = known[wanted];
  for (const QString& family : windows ? QStringList{wanted.first()} : wanted) {
    families << family;
    if (QFontDatabase::hasFamily(family)) continue;
    for (const QString& substitute : QFont::substitutes(family)) {
      if (QFontDatabase::hasFamily(substitute)) {
        families << substitute;
        break;
      }
    }
  }
  return families;
}

}  // namespace

QFont ui_font(int point_size, bool bold) {
  QFont font;
  font.setFamilies(font_families({FONT_FAMILY, EMOJI_FONT_FAMILY}));
  font.setPointSize(point_size);
  font.setBold(bold);
  return font;
}

QFont plain_font(int point_size, bool bold) {
  QFont font;
  font.setFamilies(font_families({FONT_FAMILY}));
  font.setPointSize(point_size);
  font.setBold(bold);
  return font;
}

bool shows_emoji(const QString& text) {
  // Characters drawn as emoji by default; the other symbols (✍, ⚠, ➔) are text unless a variation
  // selector 16 follows them.
  static const char32_t BMP_EMOJI[] = {
      0x231A, 0x231B, 0x23E9, 0x23EA, 0x23EB, 0x23EC, 0x23F0, 0x23F3, 0x25FD, 0x25FE,
      0x2614, 0x2615, 0x267F, 0x2693, 0x26A1, 0x26AA, 0x26AB, 0x26BD, 0x26BE, 0x26C4,
      0x26C5, 0x26CE, 0x26D4, 0x26EA, 0x26F2, 0x26F3, 0x26F5, 0x26FA, 0x26FD, 0x2705,
      0x270A, 0x270B, 0x2728, 0x274C, 0x274E, 0x2753, 0x2754, 0x2755, 0x2757, 0x2795,
      0x2796, 0x2797, 0x27B0, 0x27BF, 0x2B1B, 0x2B1C, 0x2B50, 0x2B55};
  for (const char32_t c : QStringView(text).toUcs4()) {
    if (c == 0xFE0F || (c >= 0x1F000 && c <= 0x1FAFF) || (c >= 0x2648 && c <= 0x2653)) return true;
    if (std::find(std::begin(BMP_EMOJI), std::end(BMP_EMOJI), c) != std::end(BMP_EMOJI))
      return true;
  }
  return false;
}

QFont font_for_text(const QString& text, int point_size, bool bold) {
  return shows_emoji(text) ? ui_font(point_size, bold) : plain_font(point_size, bold);
}

QFont text_font(int point_size) {
  QFont font;
  font.setFamilies(font_families({TEXT_FONT_FAMILY}));
  font.setPointSize(point_size);
  return font;
}

void install_font_fallbacks() {
  static bool done = false;
  if (done) return;
  done = true;
  if (!QFontDatabase::hasFamily(TEXT_FONT_FAMILY)) {
    QFont::insertSubstitutions(TEXT_FONT_FAMILY,
                               {QStringLiteral("BIZ UDGothic"), QStringLiteral("MS UI Gothic")});
  }
  if (!QFontDatabase::hasFamily(FONT_FAMILY)) {
    // Windows before 10 and systems without the Morisawa fonts.
    QFont::insertSubstitutions(FONT_FAMILY,
                               {QStringLiteral("Meiryo UI"), QStringLiteral("Yu Gothic UI")});
  }
}

namespace {

// Buttons, tabs, group titles and plain labels draw their text through drawItemText at every
// paint, and each time the colour emoji in it are laid out again, which decodes their bitmaps
// again (FreeType keeps no advance for them). A text with emoji is drawn once into a pixmap and
// the pixmap is painted after that; other texts are drawn as usual.
class EmojiTextStyle : public QProxyStyle {
 public:
  using QProxyStyle::QProxyStyle;

  void drawItemText(QPainter* painter, const QRect& rect, int flags, const QPalette& palette,
                    bool enabled, const QString& text,
                    QPalette::ColorRole role = QPalette::NoRole) const override {
    // On screen only: a printed page or a PDF keeps its text as text.
    const int device = painter->device() != nullptr ? painter->device()->devType() : 0;
    const bool screen =
        device == QInternal::Widget || device == QInternal::Pixmap || device == QInternal::Image;
    if (!enabled || rect.isEmpty() || !screen ||
        painter->transform().type() > QTransform::TxTranslate || !shows_emoji(text)) {
      QProxyStyle::drawItemText(painter, rect, flags, palette, enabled, text, role);
      return;
    }
    const QColor colour =
        role == QPalette::NoRole ? painter->pen().color() : palette.brush(role).color();
    const qreal ratio = painter->device()->devicePixelRatioF();
    // Room around the rectangle: drawn directly, a text may reach a little past it.
    const int margin = QFontMetrics(painter->font()).height();
    const QString key =
        QStringLiteral("fumidori-text|%1|%2|%3|%4|%5x%6|%7")
            .arg(text, painter->font().toString(),
                 painter->font().families().join(QLatin1Char(',')), colour.name(QColor::HexArgb))
            .arg(rect.width())
            .arg(rect.height())
            .arg(QString::number(flags) + QLatin1Char('@') + QString::number(ratio));
    QPixmap pixmap;
    if (!QPixmapCache::find(key, &pixmap)) {
      const QSize size(rect.width() + 2 * margin, rect.height() + 2 * margin);
      pixmap = QPixmap(size * ratio);
      pixmap.setDevicePixelRatio(ratio);
      pixmap.fill(Qt::transparent);
      QPainter on(&pixmap);
      on.setRenderHints(painter->renderHints());
      // Every property as the painter has it, not merged with the pixmap painter's defaults.
      QFont font = painter->font();
      font.setResolveMask(QFont::AllPropertiesResolved);
      on.setFont(font);
      on.setPen(QPen(colour));
      QProxyStyle::drawItemText(&on, QRect(QPoint(margin, margin), rect.size()), flags, palette,
                                enabled, text, role);
      on.end();
      QPixmapCache::insert(key, pixmap);
    }
    painter->drawPixmap(rect.topLeft() - QPoint(margin, margin), pixmap);
  }
};

}  // namespace

void setup_application_look() {
  install_font_fallbacks();
  QStyle* fusion = QStyleFactory::create(QStringLiteral("Fusion"));
  QApplication::setStyle(emoji_are_bitmaps() ? new EmojiTextStyle(fusion) : fusion);
  QApplication::setFont(ui_font(10));
  // Qt's own dialogs (file choosers, standard buttons) speak Japanese like the rest of the window.
  auto* translator = new QTranslator(qApp);
  if (translator->load(QStringLiteral("qtbase_ja"),
                       QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
    QApplication::installTranslator(translator);
  } else {
    delete translator;
  }
}

QString window_style_sheet() {
  // Colours and sizes of the flat theme. Families come from the widget fonts (see ui_font), so the
  // emoji fallback survives: a style sheet font-family would replace the whole family list.
  QString css = QStringLiteral(R"(
QMainWindow, QWidget#central { background: @BG@; }
QTabWidget::pane { background: @BG@; border: none; }
QTabWidget > QStackedWidget > QWidget { background: @BG@; }
QScrollArea, QScrollArea > QWidget > QWidget#tab_main, QScrollArea > QWidget > QWidget#tab_master {
  background: @BG@; border: none;
}
/* The bar's own font is its tabs' font: a tab is measured in that one font. */
QTabBar { font-size: 10pt; font-weight: bold; }
QTabBar::tab {
  background: #E9ECEF; color: #495057; padding: 6px 15px;
  font-size: 10pt; font-weight: bold; border: none; margin-right: 2px;
}
QTabBar::tab:selected { background: @PRIMARY@; color: white; }
QGroupBox {
  background: white; border: 1px solid #CED4DA; border-radius: 0px;
  margin-top: 12px; font-size: 10pt; font-weight: bold; color: @PRIMARY@;
}
QGroupBox::title {
  subcontrol-origin: margin; subcontrol-position: top left; left: 10px;
  padding: 0px 3px; background: white; color: @PRIMARY@;
}
QGroupBox QTabWidget > QStackedWidget > QWidget { background: white; }
QFrame#plain_frame { background: white; }
QLabel { background: white; font-size: 10pt; }
QLabel#lbl_ng_warning, QLabel#lbl_char_count, QLabel#lbl_memo, QLabel#lbl_look_alike {
  font-size: 9pt; font-weight: bold;
}
QLabel#lbl_scale_value { font-size: 8pt; }
QLineEdit#entry_api_key { lineedit-password-character: 42; }
QProgressBar { background: #E9ECEF; border: none; }
QProgressBar::chunk { background: @SECONDARY@; }
QFrame#top_bar { background: #E2E8F0; }
QFrame#top_bar QLabel { background: #E2E8F0; color: #4A5568; font-size: 9pt; font-weight: bold; }
QFrame#top_bar QLabel#lbl_progress { color: @PRIMARY@; padding: 5px; }
QFrame#top_bar QLabel#lbl_school_year { color: @PRIMARY@; }
QFrame#top_bar QLabel#lbl_year_notice { color: #C05621; }
QFrame#top_bar QPushButton {
  background: white; color: @PRIMARY@; font-size: 8pt; font-weight: bold;
  border: 2px groove #CBD5E0; padding: 2px 6px;
}
QFrame#top_bar QPushButton:pressed { background: #EDF2F7; }
QPushButton#btn_memo_from_notes { font-size: 8pt; padding: 0px 4px; }
QPushButton#btn_masked_memo { color: #8E44AD; font-size: 8pt; border: none; padding: 0px 2px; }
QPlainTextEdit#text_ai_input { background: #FFFDF9; }
QPlainTextEdit#text_ai_output { background: #F3E5F5; }
QListWidget#listbox_templates { background: #F8F9FA; }
QLabel#lbl_first_steps { color: @PRIMARY@; }
QLabel#lbl_look_alike { color: #A04000; background: #FEF5E7; padding: 3px 10px; }
QLabel#lbl_proofreading { color: #6C3483; background: #F5EEF8; padding: 3px 10px; }
QFrame#suggestion_bar { background: #FEF9E7; border: 1px solid #F5CBA7; border-radius: 4px; }
QLabel#lbl_suggestion { background: transparent; }
QFrame#top_bar QLabel#lbl_backup_warning { color: white; background: @WARN@; padding: 2px 6px; }
)");
  // Here rather than in a sheet of each widget's own: a widget with a sheet of its own gets a style
  // of its own, made and matched apart from the window's at the start.
  css += flat_button_rules(QStringLiteral("QPushButton#btn_generate"), COLOR_AI, 9, 3, 10);
  css += flat_button_rules(QStringLiteral("QPushButton#btn_insert_ai"), QStringLiteral("#6C5CE7"),
                           9, 4, 10);
  css += flat_button_rules(QStringLiteral("QPushButton#btn_reference_folder"),
                           QStringLiteral("#34495E"), 8, 3, 6);
  css += flat_button_rules(QStringLiteral("QPushButton#btn_save_row"), COLOR_PRIMARY, 10, 2, 12);
  css += flat_button_rules(QStringLiteral("QPushButton#btn_save_tall"), COLOR_PRIMARY, 10, 4, 15);
  css += flat_button_rules(QStringLiteral("QPushButton#btn_print_pdf"), QStringLiteral("#5D6D7E"),
                           10, 2, 12);
  css += flat_button_rules(QStringLiteral("QPushButton#btn_export"), COLOR_SECONDARY, 10, 2, 12);

  for (const auto& [name, colour] :
       {std::pair{"scale_min_len", COLOR_SECONDARY}, std::pair{"scale_max_len", COLOR_PRIMARY}}) {
    css += QStringLiteral(
               "QSlider#%2 { background: white; }"
               "QSlider#%2::groove:horizontal { background: #E9ECEF; height: 6px; }"
               "QSlider#%2::sub-page:horizontal { background: %1; height: 6px; }"
               "QSlider#%2::handle:horizontal { background: %1; width: 10px; margin: -5px 0; "
               "border-radius: 2px; }\n")
               .arg(colour, QString::fromLatin1(name));
  }
  css.replace(QStringLiteral("@BG@"), COLOR_BG);
  css.replace(QStringLiteral("@PRIMARY@"), COLOR_PRIMARY);
  css.replace(QStringLiteral("@SECONDARY@"), COLOR_SECONDARY);
  css.replace(QStringLiteral("@WARN@"), COLOR_WARN);
  return css;
}

}  // namespace fumidori

namespace fumidori {

void set_width_in_chars(QLineEdit* entry, int chars) {
  const int zero = entry->fontMetrics().horizontalAdvance(QLatin1Char('0'));
  entry->setFixedWidth(zero * chars + 12);
}

void set_width_in_chars(QComboBox* combo, int chars) {
  combo->setMinimumContentsLength(chars);
  combo->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
}

int height_for_lines(const QPlainTextEdit* edit, int lines) {
  return edit->fontMetrics().lineSpacing() * lines +
         static_cast<int>(2 * edit->document()->documentMargin()) + 2 * edit->frameWidth() + 2;
}

QString flat_button_style(const QString& background, int point_size, int padding_v, int padding_h) {
  return flat_button_rules(QStringLiteral("QPushButton"), background, point_size, padding_v,
                           padding_h);
}

QString flat_button_rules(const QString& selector, const QString& background, int point_size,
                          int padding_v, int padding_h) {
  return QStringLiteral(
             "%6 { background: %1; color: white; font-size: %2pt; font-weight: bold; "
             "border: none; padding: %3px %4px; }"
             "%6:hover { background: %1; border: 1px solid white; }"
             "%6:pressed { padding-top: %5px; }"
             "%6:disabled { background: #ADB5BD; }\n")
      .arg(background)
      .arg(point_size)
      .arg(padding_v)
      .arg(padding_h)
      .arg(padding_v + 1)
      .arg(selector);
}

}  // namespace fumidori
