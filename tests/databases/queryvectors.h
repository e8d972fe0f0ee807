#pragma once

// Vectors placed around the query "red" of the AI provider's text embedding
// (the embedding stand-in's colour space), so tests know each frame's score.

#include "aiabilityprovider.h"

#include <QString>
#include <QVector>

#include <cmath>

inline const QString &testQuery()
{
    static const QString query = QStringLiteral("red");
    return query;
}

// Empty until the embedding session has started.
inline QVector<float> queryVector()
{
    return AIAbilityProvider::getInstance()->embeddingText(testQuery());
}

// A unit vector at cosine c to the query: the query's direction mixed with
// the last dimension, which no colour word uses.
inline QVector<float> atCosine(float c)
{
    QVector<float> vector = queryVector();
    for (float &value : vector)
        value *= c;
    vector.last() += std::sqrt(1 - c * c);
    return vector;
}
