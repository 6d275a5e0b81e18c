.pragma library

// The chain text of node multipliers: "×" and the value per node ("×?" for an empty one),
// joined by " → ".
function multiplierText(values) {
    var parts = []
    for (var i = 0; i < values.length; ++i)
        parts.push(values[i] === null || values[i] === undefined ? "×?" : "×" + values[i])
    return parts.join(" → ")
}

