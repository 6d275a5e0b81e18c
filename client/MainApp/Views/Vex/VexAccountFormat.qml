pragma Singleton
import QtQuick

// The balance texts of the account chip and the account page.
QtObject {
    // A whole number with the locale's grouping separators.
    function number(value) {
        return Number(value).toLocaleString(Qt.locale(), "f", 0)
    }

    // The whole hands the balance covers, grouped; null while the balance or a cost per hand
    // is not known.
    function hands(model) {
        if (!model.gasKnown || model.handCost <= 0)
            return null
        return number(Math.trunc(model.gas / model.handCost))
    }

    // The lobby's account chip: the hands when known, else the balance.
    function chip(model) {
        const covered = hands(model)
        if (covered !== null)
            return "约 " + covered + " 手"
        if (!model.gasKnown)
            return "算力 \u2014"
        return "算力 " + number(model.gas)
    }
}
