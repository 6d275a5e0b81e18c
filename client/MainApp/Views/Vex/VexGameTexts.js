.pragma library

// The Vex game page's wording for each state it shows. Texts from the model or the catalogue
// (platform titles, the display name) are passed in and kept as they are.

function recordingStep(broadcasting, displayName) {
    return broadcasting
        ? { title: "系统录屏已开启", hint: "停止时点底部「停止录屏」，在系统窗口里点「停止直播」" }
        : { title: "开始系统录屏", hint: "点底部「开始录屏」→ 选「" + displayName + "」→ 开始直播" }
}

function recordingTag(broadcasting) {
    return broadcasting ? { text: "录屏中", tone: "success" } : { text: "未录屏", tone: "neutral" }
}

function switchStepTitle(platformTitle) {
    return "切到 " + platformTitle
}

function overlayStep(active) {
    return active
        ? { title: "悬浮窗已开启", button: "关闭", tone: "", accessibleName: "关闭悬浮窗" }
        : { title: "悬浮窗未开启", button: "开启", tone: "info", accessibleName: "开启悬浮窗" }
}

function summaryTitle(platformTitle, broadcasting) {
    return platformTitle + " · " + (broadcasting ? "录屏中" : "未录屏")
}

function actionButton(broadcasting) {
    return broadcasting ? { text: "停止录屏", stop: true } : { text: "开始录屏", stop: false }
}

// The table settings recognition needs: exactly "aa" is AaPoker, every other key WePoker.
function requirements(platform) {
    if (platform === "aa") {
        return {
            intro: "请按示例完成 AaPoker 牌桌设置。",
            rows: [
                { label: "牌面设置", value: "「长尺寸」里左侧带人物图案的牌面（默认即是）" },
                { label: "桌布设置", value: "「W 风格」里选「浅绿」（默认是「经典」，要改）" }
            ]
        }
    }
    return {
        intro: "请按示例完成 WePoker 牌桌设置。录屏后会自动检查；若设置不符合要求，悬浮窗会及时提醒，调整完成后自动恢复。",
        rows: [
            { label: "记分牌显示单位", value: "选择「常规数字」" },
            { label: "牌面设置", value: "选择右侧的简洁四色牌面" },
            { label: "桌面风格", value: "选择「典雅黑」" }
        ]
    }
}

// The example sheet's content, told apart like requirements().
function example(platform) {
    if (platform === "aa") {
        return {
            title: "AaPoker 牌桌设置示例",
            defaultImage: "AATableSettingsDefault",
            defaultLabel: "AaPoker 默认牌桌设置：经典桌布——需要改成浅绿",
            requiredImage: "AATableSettingsExample",
            requiredLabel: "AaPoker 牌桌设置示例：长尺寸带人物图案的牌面、W 风格浅绿桌布",
            instructions: "入口：牌局内菜单 → 个性设置 → 房间设置。改一处：桌布设置选「W 风格」里的「浅绿」（默认是「经典」）。牌面保持默认的「长尺寸」左侧。桌布风格切换在下一手生效。"
        }
    }
    return {
        title: "WePoker 牌桌设置示例",
        defaultImage: "TableSettingsDefault",
        defaultLabel: "WePoker 默认牌桌设置：经典绿桌面、双色牌面——两处都需要修改",
        requiredImage: "TableSettingsExample",
        requiredLabel: "WePoker 牌桌设置示例：常规数字、简洁四色牌面、典雅黑桌面",
        instructions: "入口：牌局界面左上角菜单 → 桌面设置。改两处：牌面设置选右侧四色牌面，桌面风格选「典雅黑」。"
    }
}

// The platform card's introduction; countText is the catalogue's numeral of the count.
function platformIntro(count, countText) {
    return count < 2 ? "你要识别的牌局 App。"
                     : "选择你要识别的牌局 App。" + countText + "个平台共用当前账号，切换不用重新登录。"
}

function platformLockNote(loginBusy) {
    return loginBusy ? "登录请求进行中，请稍后切换平台。" : "录屏识别进行中，暂不能切换平台。请先停止系统录屏。"
}

function platformRowName(title, on, locked) {
    return "游戏平台 " + title + (on ? "，使用中" : "") + (locked ? "，录屏中不能切换" : "")
}

function adviceCurrentTag(activeTitle) {
    return "当前生效：" + activeTitle + "档"
}

function advicePendingTag(selectedTitle) {
    return "已选：" + selectedTitle + "档 · 下一手生效"
}

function adviceThisHand(activeTitle) {
    return "本手继续使用" + activeTitle + "档"
}

function adviceOptionName(title, detail, chosen, pending) {
    return "AI 档位 " + title + "，" + detail + (chosen ? (pending ? "，已选择，下一手生效" : "，已选择") : "")
}
