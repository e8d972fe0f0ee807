#pragma once

// How much of a screen's ground truth recognised text holds, counted the way
// a search finds it: Latin words, single Chinese characters, and identifiers
// that contain an underscore, each as often as the truth shows it at most.
// An identifier's words count as Latin words too, so "make install" keeps
// the words of "make_install" but not the identifier.

#include <QHash>
#include <QString>
#include <QStringList>
#include <QVector>

namespace screenrecall {

// CJK ideographs (not their punctuation, which a search does not look for).
inline bool isChinese(uint c)
{
    return (c >= 0x3400 && c <= 0x4dbf) || (c >= 0x4e00 && c <= 0x9fff) || (c >= 0xf900 && c <= 0xfaff)
        || (c >= 0x20000 && c <= 0x2ffff);
}

inline bool isWordCharacter(uint c) { return !isChinese(c) && QChar::isLetterOrNumber(c); }

struct Units
{
    QStringList latinWords;
    QStringList chinese;
    QStringList identifiers;
};

inline Units unitsOf(const QString &text)
{
    Units units;
    const QVector<uint> codes = text.toUcs4();
    QString word, identifier;
    bool underscore = false;
    const auto endWord = [&] {
        if (!word.isEmpty())
            units.latinWords << word;
        word.clear();
    };
    const auto endIdentifier = [&] {
        if (underscore && identifier.size() > identifier.count(QLatin1Char('_')))
            units.identifiers << identifier;
        identifier.clear();
        underscore = false;
    };
    for (const uint c : codes) {
        if (isWordCharacter(c)) {
            word += QString::fromUcs4(&c, 1);
            identifier += QString::fromUcs4(&c, 1);
            continue;
        }
        endWord();
        if (c == '_') {
            identifier += QLatin1Char('_');
            underscore = true;
            continue;
        }
        endIdentifier();
        if (isChinese(c))
            units.chinese << QString::fromUcs4(&c, 1);
    }
    endWord();
    endIdentifier();
    return units;
}

// A multiset of units that found ones are taken from, so that each unit of
// the recognised text answers for one shown unit only.
class Pool
{
public:
    void add(const QStringList &units)
    {
        for (const QString &unit : units)
            ++m_counts[unit];
    }
    bool has(const QString &unit) const { return m_counts.value(unit) > 0; }
    bool take(const QString &unit)
    {
        auto it = m_counts.find(unit);
        if (it == m_counts.end() || *it == 0)
            return false;
        --*it;
        return true;
    }
    // How many of the units it holds; those are taken.
    int takeAll(const QStringList &units, QStringList *missing = nullptr)
    {
        int found = 0;
        for (const QString &unit : units) {
            if (take(unit))
                ++found;
            else if (missing)
                *missing << unit;
        }
        return found;
    }

private:
    QHash<QString, int> m_counts;
};

struct Recall
{
    int latinFound = 0, latinTotal = 0;
    int chineseFound = 0, chineseTotal = 0;
    int identifiersFound = 0, identifiersTotal = 0;

    Recall &operator+=(const Recall &other)
    {
        latinFound += other.latinFound;
        latinTotal += other.latinTotal;
        chineseFound += other.chineseFound;
        chineseTotal += other.chineseTotal;
        identifiersFound += other.identifiersFound;
        identifiersTotal += other.identifiersTotal;
        return *this;
    }
};

// Recall of a whole screen: its truth lines against every recognised line.
inline Recall recallOf(const QStringList &truthLines, const QStringList &recognisedLines)
{
    Pool units, identifiers;
    for (const QString &line : recognisedLines) {
        const Units found = unitsOf(line);
        units.add(found.latinWords);
        units.add(found.chinese);
        identifiers.add(found.identifiers);
    }
    Recall recall;
    for (const QString &line : truthLines) {
        const Units truth = unitsOf(line);
        recall.latinTotal += truth.latinWords.size();
        recall.latinFound += units.takeAll(truth.latinWords);
        recall.chineseTotal += truth.chinese.size();
        recall.chineseFound += units.takeAll(truth.chinese);
        recall.identifiersTotal += truth.identifiers.size();
        recall.identifiersFound += identifiers.takeAll(truth.identifiers);
    }
    return recall;
}

} // namespace screenrecall
