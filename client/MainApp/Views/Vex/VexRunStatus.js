.pragma library

// How recording, the gateway link and the overlay stand, copied from the model's five facts
// each time a binding reads it: recording, pipActive, uplink (the link state, by its kind),
// bindingPending (a device binding is in flight), bindingFailed (the last binding failed).
function of(model) {
    return {
        recording: model.broadcasting,
        pipActive: model.pipActive,
        uplink: model.uplinkState,
        bindingPending: model.bindingPlatform !== "",
        bindingFailed: model.bindingError !== ""
    }
}

// The one tag that tells the link to the gateway: {text, tone, symbol}. A binding in flight or
// a failed binding hides every link state; the handshake shows like connecting.
function connectionTag(status) {
    if (status.bindingPending)
        return tag("正在绑定设备", "info", "link")
    if (status.bindingFailed)
        return tag("设备绑定失败", "error", "link")
    switch (status.uplink.kind) {
    case "connecting":
    case "handshaking":
        return tag("连接中", "info", "arrow.triangle.2.circlepath")
    case "retrying":
        return tag("断开重连中", "warning", "wifi.exclamationmark")
    case "failed":
        return tag("连接失败", "error", "xmark.icloud")
    case "streaming":
        return tag("云识别已连接", "success", "icloud")
    default:
        return tag("云识别未连接", "neutral", "icloud.slash")
    }
}

// The three tags of the run-status row, in order: recording, connection, overlay.
function tags(status) {
    return [
        status.recording ? tag("录屏中", "success", "record.circle") : tag("未录屏", "neutral", "record.circle"),
        connectionTag(status),
        status.pipActive ? tag("悬浮窗已开启", "success", "pip") : tag("悬浮窗未开启", "warning", "pip")
    ]
}

function tag(text, tone, symbol) {
    return { text: text, tone: tone, symbol: symbol }
}
