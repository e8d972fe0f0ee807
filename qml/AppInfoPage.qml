import QtQuick 2.15

// Host of the dialog windows (settings, about, close, time change and the
// AI notice), each opened by its flag in the root document. So far empty:
// the dialogs come with their own pages.
Item {
    id: appInfoPage
}
