import QtQuick 2.15

// The search result page. So far it carries only what the search box and
// the root use: the active tab and the two no-result flags; the tabs and
// result grids come with the search page itself.
Item {
    id: searchResultPage

    property bool textSearchNoResultTipVisible: false
    property bool imageSearchNoResultTipVisible: false

    state: "textMatch"
    states: [
        State { name: "textMatch" },
        State { name: "imageMatch" }
    ]
}
