#pragma once

#include <QColor>
#include <QFont>
#include <QObject>

class QGSettings;

// The desktop style the QML is drawn in: dark when the desktop's style
// setting names "vemo-dark", light otherwise (also without the schema).
// One object per process, shared by every StyleHelper and QoIcon.
class StyleTheme : public QObject
{
    Q_OBJECT
public:
    enum class ColorRole {
        Text,
        WindowText,
        Base,
        AlternateBase,
        Window,
        Highlight,
        Button,
        Midlight,
        Mid,
        Link,
    };
    Q_ENUM(ColorRole)

    static StyleTheme *instance();

    bool isDark() const;
    QColor color(ColorRole role) const;
    // The application font with a usable point size (a pixel-sized font
    // reports -1, which QML texts would take literally).
    QFont font() const;

Q_SIGNALS:
    void themeChanged();
    void fontChanged();

private:
    explicit StyleTheme(QObject *parent = nullptr);
    void readStyle();

    QGSettings *m_styleSettings = nullptr;
    // An older desktop's schema may lack the key, and GLib aborts on
    // reading a key its schema does not have.
    bool m_hasStyleKey = false;
    bool m_dark = false;
};
