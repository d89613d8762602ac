#include "language/morphology.h"

#include <mecab.h>

#include <QDir>
#include <QFileInfo>
#include <QStringList>
#include <memory>
#include <mutex>

#include "platform/mecab_dictionary.h"

namespace fumidori {

namespace {

// The dictionary's files; a folder without them is no dictionary.
const QStringList DICTIONARY_FILES = {QStringLiteral("sys.dic"), QStringLiteral("matrix.bin"),
                                      QStringLiteral("char.bin"), QStringLiteral("unk.dic"),
                                      QStringLiteral("dicrc")};

// MeCab's reading of a run of unknown characters grows with the square of its length (a pasted
// run of ー, say): a text longer than any sentence is read in pieces of at most this many UTF-16
// units, cut after a 、 or a blank where there is one.
constexpr qsizetype PIECE = 512;

QStringView next_piece(QStringView text) {
  if (text.size() <= PIECE) return text;
  qsizetype cut = PIECE;
  for (qsizetype i = PIECE; i > PIECE / 2; --i) {
    if (text[i - 1] == u'、' || text[i - 1].isSpace()) {
      cut = i;
      break;
    }
  }
  if (text[cut - 1].isHighSurrogate()) --cut;  // never between the halves of one character
  return text.left(cut);
}

// Quotation brackets: a 。 inside them ends no sentence, and what stands inside is someone's words.
bool opens_quotation(QChar c) { return c == u'「' || c == u'『' || c == u'（'; }
bool closes_quotation(QChar c) { return c == u'」' || c == u'』' || c == u'）'; }

std::mutex g_tagger_mutex;
std::unique_ptr<MeCab::Tagger> g_tagger;
QString g_folder;  // empty: the platform's
QString g_damaged;  // why the dictionary that opened failed its check; empty when it did not

// Whether the tagger reads a known sentence as the dictionary would: a dictionary whose main file
// is damaged behind an intact header still opens, and reads every word as an unknown noun.
bool reads_as_expected(MeCab::Tagger& t) {
  const QByteArray sentence = QStringLiteral("花子は学校へ行きました。").toUtf8();
  bool verb = false;
  bool particle = false;
  for (const MeCab::Node* node = t.parseToNode(sentence.constData(), sentence.size()); node;
       node = node->next) {
    const QString feature = QString::fromUtf8(node->feature);
    verb = verb || (feature.startsWith(QStringLiteral("動詞,自立")) &&
                    feature.contains(QStringLiteral(",行く,")));
    particle = particle || feature.startsWith(QStringLiteral("助詞,係助詞"));
  }
  return verb && particle;
}

MeCab::Tagger& tagger() {
  std::unique_ptr<MeCab::Tagger>& instance = g_tagger;
  if (instance) return *instance;
  if (!g_damaged.isEmpty()) throw MorphologyError(g_damaged);
  const QString folder = g_folder.isEmpty() ? mecab_dictionary_folder() : g_folder;
  for (const QString& file : DICTIONARY_FILES) {
    if (!QFileInfo(QDir(folder).filePath(file)).isFile()) {
      throw MorphologyError(QStringLiteral("文の解析に使う辞書が見つかりません（%1）。")
                                .arg(QDir::toNativeSeparators(folder)));
    }
  }
  // Given as separate arguments, so that a folder with blanks in its name stays one; the settings
  // file of a system installation is not read (the dictionary's own dicrc is).
  const QByteArray dictionary = QDir::toNativeSeparators(folder).toUtf8();
  const char* argv[] = {"fumidori", "-r", mecab_no_settings_file(), "-d", dictionary.constData()};
  instance.reset(MeCab::createTagger(5, const_cast<char**>(argv)));
  if (!instance) {
    throw MorphologyError(QStringLiteral("文の解析に使う辞書を開けませんでした。辞書が壊れている"
                                         "おそれがあります。\n詳細: ") +
                          QString::fromUtf8(MeCab::getTaggerError()));
  }
  if (!reads_as_expected(*instance)) {
    instance.reset();
    g_damaged = QStringLiteral("文の解析に使う辞書が壊れているおそれがあります（試しの文を正しく"
                               "読めませんでした）。\n辞書を入れ直してください（%1）。")
                    .arg(QDir::toNativeSeparators(folder));
    throw MorphologyError(g_damaged);
  }
  return *instance;
}

}  // namespace

QList<Morpheme> analyse(const QString& text) {
  const std::lock_guard lock(g_tagger_mutex);
  MeCab::Tagger& t = tagger();
  QList<Morpheme> words;
  for (QStringView rest(text); !rest.isEmpty();) {
    const QStringView piece = next_piece(rest);
    rest = rest.mid(piece.size());
    const QByteArray bytes = piece.toUtf8();
    for (const MeCab::Node* node = t.parseToNode(bytes.constData(), bytes.size()); node;
         node = node->next) {
      if (node->stat == MECAB_BOS_NODE || node->stat == MECAB_EOS_NODE) continue;
      const QString surface = QString::fromUtf8(node->surface, static_cast<int>(node->length));
      const QStringList f = QString::fromUtf8(node->feature).split(QLatin1Char(','));
      const auto field = [&](int k) { return k < f.size() && f[k] != u'*' ? f[k] : QString(); };
      words.append({surface, field(0), field(1), field(2), field(4), field(5),
                    field(6).isEmpty() ? surface : field(6)});
    }
  }
  return words;
}

QStringList words_of(const QString& text) {
  QStringList words;
  qsizetype at = 0;
  for (const Morpheme& word : analyse(text)) {
    const qsizetype found = text.indexOf(word.surface, at);
    if (word.surface.isEmpty() || found < 0) continue;
    if (found > at) words << text.mid(at, found - at);
    words << word.surface;
    at = found + word.surface.size();
  }
  if (at < text.size()) words << text.mid(at);
  return words;
}

QList<bool> quoted_words(const QList<Morpheme>& words) {
  QList<bool> quoted;
  int depth = 0;
  for (const Morpheme& m : words) {
    const bool one = m.surface.size() == 1;
    if (one && opens_quotation(m.surface[0])) ++depth;
    quoted << (depth > 0);
    if (one && closes_quotation(m.surface[0]) && depth > 0) --depth;
  }
  return quoted;
}

QStringList sentences_of(const QString& text) {
  QStringList parts;
  QString current;
  int quoted = 0;  // how deep inside 「」『』（） we are: a 。 there belongs to the quotation
  for (const QChar c : text) {
    current += c;
    if (opens_quotation(c)) ++quoted;
    if (closes_quotation(c) && quoted > 0) --quoted;
    const bool end = c == u'。' || c == u'！' || c == u'？' || c == u'!' || c == u'?';
    // A line break ends the sentence even inside an unclosed bracket, so that a stray 「 does not
    // swallow the rest of the remark.
    if (c == u'\n' || (end && quoted == 0)) {
      parts << current;
      current.clear();
      quoted = 0;
    }
  }
  if (!current.isEmpty()) parts << current;
  return parts;
}

void use_dictionary_folder(const QString& folder) {
  const std::lock_guard lock(g_tagger_mutex);
  g_folder = folder;
  g_tagger.reset();
  g_damaged.clear();
}

}  // namespace fumidori
