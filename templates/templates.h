// Stock phrases per school type and subject, and the web search for published example remarks.
#pragma once

#include <QString>
#include <QStringList>
#include <QUrl>

#include "store/data_file.h"

namespace fumidori {

inline const QString NO_TEMPLATE_ROW = QStringLiteral("一致する文例が登録されていません。");

// With a search word: every phrase of the school type that holds it (SQL LIKE, so "%" and "_" act
// as wildcards and ASCII letters ignore case). Without one: the phrases of the subject.
// Registration order.
QStringList find_templates(const DataFile& data, const QString& school_type, const QString& subject,
                           const QString& search_word);

// Duplicates are kept.
void insert_template(const DataFile& data, const QString& school_type, const QString& subject,
                     const QString& text);

// Where "💡 ネット文例" leads; scheme and host are ours to choose, path and query are fixed.
inline const QString WEB_SEARCH_SITE = QStringLiteral("https://www.google.com");
QUrl web_templates_url();

}  // namespace fumidori
