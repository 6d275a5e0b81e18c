.pragma library

// What the login screen makes of the model's login message, by its wording: {kind, text}
// with kind "none" (nothing shown), "expired" (the expiry banner), or "neutral", "success"
// or "error" (a note line with the message). The first matching rule decides.
function classify(message) {
    if (message === "登录你的账号" || message === "登录凭证有效" || message === "")
        return note("none", "")
    if (message === "已退出登录")
        return note("neutral", message)
    if (message.indexOf("登录已过期") >= 0)
        return note("expired", "")
    if (message.indexOf("登录即将到期") >= 0)
        return note("neutral", message)
    if (message.indexOf("已发送") >= 0 || message.indexOf("成功") >= 0)
        return note("success", message)
    return note("error", message)
}

function note(kind, text) {
    return { kind: kind, text: text }
}
