pragma Singleton
import QtQuick

// The balance texts of the account chip and the account page.
QtObject {
    // A whole number with the locale's grouping separators.
    function number(value) {
        return Number(value).toLocaleString(Qt.locale(), "f", 0)
    }
}
