#include <QTest>
class TestYears : public QObject { Q_OBJECT };
QTEST_MAIN(TestYears)
#include "test_years.moc"
