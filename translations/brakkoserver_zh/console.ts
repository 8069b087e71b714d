<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="zh_CN" sourcelanguage="en">
<context>
    <name>BrakkoServer</name>
    <message>
        <source>Prepare Start</source>
        <translation>准备开始</translation>
    </message>
    <message>
        <source>Main window closed!</source>
        <translation>主窗口已关闭！</translation>
    </message>
    <message>
        <source>Click to shutdown the Car</source>
        <translation>点击关闭战车</translation>
    </message>
</context>
<context>
    <name>BrakkoServerClass</name>
    <message>
        <source>Karvona Server</source>
        <translation>Karvona 服务器</translation>
    </message>
    <message>
        <source>Base</source>
        <translation>基地</translation>
    </message>
    <message>
        <source>Red</source>
        <translation>红方</translation>
    </message>
    <message>
        <source>Blue</source>
        <translation>蓝方</translation>
    </message>
    <message>
        <source>Control</source>
        <translation>控制</translation>
    </message>
    <message>
        <source>Stage:</source>
        <translation>阶段：</translation>
    </message>
    <message>
        <source>Round:</source>
        <translation>轮次：</translation>
    </message>
    <message>
        <source>Status:</source>
        <translation>状态：</translation>
    </message>
    <message>
        <source>Game time left</source>
        <translation>比赛剩余时间</translation>
    </message>
    <message>
        <source>Start the game</source>
        <translation>开始比赛</translation>
    </message>
    <message>
        <source>Start</source>
        <translation>开始</translation>
    </message>
    <message>
        <source>Stop All</source>
        <translation>全部停止</translation>
    </message>
    <message>
        <source>Reset Game Status</source>
        <translation>重置比赛状态</translation>
    </message>
    <message>
        <source>Reset</source>
        <translation>重置</translation>
    </message>
    <message>
        <source>Send Warning to RED team</source>
        <translation>向红方发出警告</translation>
    </message>
    <message>
        <source>Warning</source>
        <translation>警告</translation>
    </message>
    <message>
        <source>Set RED team Win</source>
        <translation>判红方获胜</translation>
    </message>
    <message>
        <source>Win</source>
        <translation>获胜</translation>
    </message>
    <message>
        <source>Send Warning to BLUE team</source>
        <translation>向蓝方发出警告</translation>
    </message>
    <message>
        <source>Set BLUE team Win</source>
        <translation>判蓝方获胜</translation>
    </message>
    <message>
        <source>Red Team</source>
        <translation>红队</translation>
    </message>
    <message>
        <source>Name:</source>
        <translation>名称：</translation>
    </message>
    <message>
        <source>Type:</source>
        <translation>类型：</translation>
    </message>
    <message>
        <source>HP:</source>
        <translation>血量：</translation>
    </message>
    <message>
        <source>Kick Off the client</source>
        <translation>断开该客户端</translation>
    </message>
    <message>
        <source>Blue Team</source>
        <translation>蓝队</translation>
    </message>
    <message>
        <source>Message</source>
        <translation>消息</translation>
    </message>
    <message>
        <source>The message will send to all connected client when Send button is clicked</source>
        <translation>点击发送按钮后，消息将发送给所有已连接的客户端</translation>
    </message>
    <message>
        <source>Send message to all connected client</source>
        <translation>向所有已连接的客户端发送消息</translation>
    </message>
    <message>
        <source>Send</source>
        <translation>发送</translation>
    </message>
    <message>
        <source>Prepare</source>
        <translation>准备</translation>
    </message>
    <message>
        <source>Prepare time left</source>
        <translation>准备剩余时间</translation>
    </message>
    <message>
        <source>3 Minutes</source>
        <translation>3分钟</translation>
    </message>
    <message>
        <source>Pause</source>
        <translation>暂停</translation>
    </message>
    <message>
        <source>Auto Start</source>
        <translation>自动开始</translation>
    </message>
    <message>
        <source>Game</source>
        <translation>比赛</translation>
    </message>
    <message>
        <source>Dialogs</source>
        <translation>窗口</translation>
    </message>
    <message>
        <source>Show Minimap</source>
        <translation>显示小地图</translation>
    </message>
    <message>
        <source>MiniMap</source>
        <translation>小地图</translation>
    </message>
    <message>
        <source>Clear Logs</source>
        <translation>清除日志</translation>
    </message>
    <message>
        <source>Show or Hide Logs Dialog</source>
        <translation>显示或隐藏日志窗口</translation>
    </message>
    <message>
        <source>Logs</source>
        <translation>日志</translation>
    </message>
    <message>
        <source>Show/Hide Client Minimap</source>
        <translation>显示/隐藏客户端小地图</translation>
    </message>
    <message>
        <source>Client Minimap Visible</source>
        <translation>客户端显示小地图</translation>
    </message>
    <message>
        <source>Referee Login</source>
        <translation>裁判登录</translation>
    </message>
    <message>
        <source>Division:</source>
        <translation>赛区：</translation>
    </message>
    <message>
        <source>User:</source>
        <translation>用户：</translation>
    </message>
    <message>
        <source>Input user name</source>
        <translation>输入用户名</translation>
    </message>
    <message>
        <source>Password:</source>
        <translation>密码：</translation>
    </message>
    <message>
        <source>Input password</source>
        <translation>输入密码</translation>
    </message>
    <message>
        <source>Please login...</source>
        <translation>请登录...</translation>
    </message>
    <message>
        <source>Refresh</source>
        <translation>刷新</translation>
    </message>
    <message>
        <source>Login</source>
        <translation>登录</translation>
    </message>
    <message>
        <source>Debug</source>
        <translation>调试</translation>
    </message>
    <message>
        <source>Kill all Robots</source>
        <translation>关闭所有机器人</translation>
    </message>
    <message>
        <source>Kill All</source>
        <translation>全部关闭</translation>
    </message>
    <message>
        <source>Try out the bases</source>
        <translation>测试基地</translation>
    </message>
    <message>
        <source>Test</source>
        <translation>测试</translation>
    </message>
    <message>
        <source>WeakpointConfig</source>
        <translation>弱点配置</translation>
    </message>
    <message>
        <source>Reset all Robots and Bases</source>
        <translation>重置所有机器人和基地</translation>
    </message>
    <message>
        <source>Reset All</source>
        <translation>全部重置</translation>
    </message>
    <message>
        <source>Announcement</source>
        <translation>公告</translation>
    </message>
    <message>
        <source>Set Announcement Dialog Visible or Invisible</source>
        <translation>显示或隐藏公告窗口</translation>
    </message>
    <message>
        <source>Switch announcement page between list and team informations</source>
        <translation>在赛程表和队伍信息之间切换公告页面</translation>
    </message>
    <message>
        <source>Switch Page</source>
        <translation>切换页面</translation>
    </message>
    <message>
        <source>Highlight the previous Table Item</source>
        <translation>高亮上一项</translation>
    </message>
    <message>
        <source>Move Up</source>
        <translation>上移</translation>
    </message>
    <message>
        <source>Highlight the next Table Item</source>
        <translation>高亮下一项</translation>
    </message>
    <message>
        <source>Move Down</source>
        <translation>下移</translation>
    </message>
    <message>
        <source>Auto Switch Announcement Dialog every 15 seconds</source>
        <translation>每15秒自动切换公告页面</translation>
    </message>
    <message>
        <source>Auto Switch</source>
        <translation>自动切换</translation>
    </message>
    <message>
        <source>Round</source>
        <translation>轮次</translation>
    </message>
    <message>
        <source>First</source>
        <translation>第一轮</translation>
    </message>
    <message>
        <source>Second</source>
        <translation>第二轮</translation>
    </message>
    <message>
        <source>Prepare time limit</source>
        <translation>准备时间限制</translation>
    </message>
    <message>
        <source>Start prepare countdown</source>
        <translation>开始准备倒计时</translation>
    </message>
</context>
<context>
    <name>LogsDlg</name>
    <message>
        <source>LogsDlg</source>
        <translation>日志</translation>
    </message>
</context>
<context>
    <name>QObject</name>
    <message>
        <source>Error</source>
        <translation>错误</translation>
    </message>
    <message>
        <source>Server Instance Already exists!</source>
        <translation>服务器实例已存在！</translation>
    </message>
</context>
</TS>
