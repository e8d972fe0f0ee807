#include "styletheme.h"

#include <QGSettings>
#include <QGuiApplication>

namespace {

const char STYLE_SCHEMA[] = "org.vemo.style";
const char STYLE_PATH[] = "/org/vemo/style/";
const char STYLE_KEY[] = "styleName";
const char DARK_STYLE[] = "vemo-dark";
constexpr qreal FALLBACK_POINT_SIZE = 10.5;

struct Palette
{
    const char *text, *windowText, *base, *alternateBase, *window, *highlight, *button, *midlight, *mid, *link;
};

// Text roles stay well above 4.5:1 against base, window and alternate base
// in both styles; highlight is the accent the knob, bars and borders use.
constexpr Palette LIGHT = {"#1F1F1F", "#262626", "#FFFFFF", "#EDEFF2", "#F5F6F7",
                           "#1F6FEB", "#D5D8DD", "#E8EDF5", "#D3DAE6", "#1A5FD1"};
constexpr Palette DARK = {"#E8E8E8", "#F2F2F2", "#2B2B2B", "#3A3B3D", "#202122",
                          "#3D8BFF", "#4A4C50", "#3A4150", "#4A5468", "#6AA8FF"};

} // namespace

StyleTheme *StyleTheme::instance()
{
    static StyleTheme theme;
    return &theme;
}

StyleTheme::StyleTheme(QObject *parent) : QObject(parent)
{
    if (QGSettings::isSchemaInstalled(STYLE_SCHEMA)) {
        m_styleSettings = new QGSettings(STYLE_SCHEMA, STYLE_PATH, this);
        m_hasStyleKey = m_styleSettings->keys().contains(QLatin1String(STYLE_KEY));
        connect(m_styleSettings, &QGSettings::changed, this, [this](const QString &key) {
            if (key == QLatin1String(STYLE_KEY)) {
                const bool wasDark = m_dark;
                readStyle();
                if (wasDark != m_dark)
                    Q_EMIT themeChanged();
            }
        });
        readStyle();
    }
    if (auto *app = qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        connect(app, &QGuiApplication::fontChanged, this, &StyleTheme::fontChanged);
}

void StyleTheme::readStyle()
{
    m_dark = m_hasStyleKey && m_styleSettings->get(STYLE_KEY).toString() == QLatin1String(DARK_STYLE);
}

bool StyleTheme::isDark() const
{
    return m_dark;
}

QColor StyleTheme::color(ColorRole role) const
{
    const Palette &p = m_dark ? DARK : LIGHT;
    switch (role) {
    case ColorRole::Text: return QColor(p.text);
    case ColorRole::WindowText: return QColor(p.windowText);
    case ColorRole::Base: return QColor(p.base);
    case ColorRole::AlternateBase: return QColor(p.alternateBase);
    case ColorRole::Window: return QColor(p.window);
    case ColorRole::Highlight: return QColor(p.highlight);
    case ColorRole::Button: return QColor(p.button);
    case ColorRole::Midlight: return QColor(p.midlight);
    case ColorRole::Mid: return QColor(p.mid);
    case ColorRole::Link: return QColor(p.link);
    }
    return QColor(p.text);
}

QFont StyleTheme::font() const
{
    QFont f = QGuiApplication::font();
    if (f.pointSizeF() <= 0)
        f.setPointSizeF(FALLBACK_POINT_SIZE);
    return f;
}
