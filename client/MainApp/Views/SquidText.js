.pragma library

// The chain text of node multipliers: "×" and the value per node ("×?" for an empty one),
// joined by " → ".
function multiplierText(values) {
    var parts = []
    for (var i = 0; i < values.length; ++i)
        parts.push(values[i] === null || values[i] === undefined ? "×?" : "×" + values[i])
    return parts.join(" → ")
}

// The AA table's text: per row the held count, "条×" and the multiplier, joined by blanks.
function tableText(rows) {
    var parts = []
    for (var i = 0; i < rows.length; ++i)
        parts.push(rows[i][0] + "条×" + rows[i][1])
    return parts.join(" ")
}
