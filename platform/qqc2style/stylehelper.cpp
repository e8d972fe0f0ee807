#include "stylehelper.h"

#include "styletheme.h"

StyleHelperAttached::StyleHelperAttached(QObject *parent) : QObject(parent)
{
    connect(StyleTheme::instance(), &StyleTheme::themeChanged, this, &StyleHelperAttached::paletteChanged);
    connect(StyleTheme::instance(), &StyleTheme::fontChanged, this, &StyleHelperAttached::fontChanged);
}

QString StyleHelperAttached::buttonType() const
{
    return m_buttonType;
}

void StyleHelperAttached::setButtonType(const QString &type)
{
    if (m_buttonType == type)
        return;
    m_buttonType = type;
    Q_EMIT buttonTypeChanged();
}

QFont StyleHelperAttached::font() const
{
    return StyleTheme::instance()->font();
}

#define LUMENTRAC_COLOR_ROLE(getter, role)                                                                             \
    QColor StyleHelperAttached::getter() const { return StyleTheme::instance()->color(StyleTheme::ColorRole::role); }

LUMENTRAC_COLOR_ROLE(textcolorrole, Text)
LUMENTRAC_COLOR_ROLE(windowtextcolorrole, WindowText)
LUMENTRAC_COLOR_ROLE(basecolorrole, Base)
LUMENTRAC_COLOR_ROLE(alternatebasecolorrole, AlternateBase)
LUMENTRAC_COLOR_ROLE(windowcolorrole, Window)
LUMENTRAC_COLOR_ROLE(highlightcolorrole, Highlight)
LUMENTRAC_COLOR_ROLE(buttoncolorrole, Button)
LUMENTRAC_COLOR_ROLE(midlightcolorrole, Midlight)
LUMENTRAC_COLOR_ROLE(midcolorrole, Mid)
LUMENTRAC_COLOR_ROLE(linkcolorrole, Link)

#undef LUMENTRAC_COLOR_ROLE

StyleHelper::StyleHelper(QObject *parent) : QObject(parent) {}

StyleHelperAttached *StyleHelper::qmlAttachedProperties(QObject *object)
{
    return new StyleHelperAttached(object);
}
