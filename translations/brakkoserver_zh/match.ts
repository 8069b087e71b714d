<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="zh_CN" sourcelanguage="en">
<context>
    <name>BrakkoServer</name>
    <message>
        <source>Start Prepare Countdown...</source>
        <translation>开始准备倒计时...</translation>
    </message>
    <message>
        <source>Start countdown...</source>
        <translation>开始倒计时...</translation>
    </message>
    <message>
        <source>Game Started</source>
        <translation>比赛开始</translation>
    </message>
    <message>
        <source>Game Over,timeout!</source>
        <translation>比赛结束，时间到！</translation>
    </message>
    <message>
        <source>Game over!</source>
        <translation>比赛结束！</translation>
    </message>
    <message>
        <source>Draw</source>
        <translation>平局</translation>
    </message>
    <message>
        <source>Red team win,</source>
        <translation>红队获胜，</translation>
    </message>
    <message>
        <source>Blue team win,</source>
        <translation>蓝队获胜，</translation>
    </message>
    <message>
        <source>Pause</source>
        <translation>暂停</translation>
    </message>
    <message>
        <source>Resume</source>
        <translation>继续</translation>
    </message>
    <message>
        <source>Warning</source>
        <translation>警告</translation>
    </message>
    <message>
        <source>Yes</source>
        <translation>是</translation>
    </message>
    <message>
        <source>No</source>
        <translation>否</translation>
    </message>
    <message>
        <source>Red base -200 ?</source>
        <translation>红方基地扣除200血量？</translation>
    </message>
    <message>
        <source>Blue base -200 ?</source>
        <translation>蓝方基地扣除200血量？</translation>
    </message>
    <message>
        <source>RED Team illegal operations,base blood has been deducted %1</source>
        <translation>红队违规操作，基地已扣除%1血量</translation>
    </message>
    <message>
        <source>BLUE Team illegal operations,base blood has been deducted %1</source>
        <translation>蓝队违规操作，基地已扣除%1血量</translation>
    </message>
    <message>
        <source>RED base -200</source>
        <translation>红方基地 -200</translation>
    </message>
    <message>
        <source>BLUE base -200</source>
        <translation>蓝方基地 -200</translation>
    </message>
    <message>
        <source>Warning ,Red Team illegal operations</source>
        <translation>警告，红队违规操作</translation>
    </message>
    <message>
        <source>Warning ,Blue Team illegal operations</source>
        <translation>警告，蓝队违规操作</translation>
    </message>
    <message>
        <source>send warning to red team!</source>
        <translation>已向红队发出警告！</translation>
    </message>
    <message>
        <source>send warning to blue team!</source>
        <translation>已向蓝队发出警告！</translation>
    </message>
    <message>
        <source>Red Team illegal operations,base blood has been deducted %1</source>
        <translation>红队违规操作，基地已扣除%1血量</translation>
    </message>
    <message>
        <source>Blue Team illegal operations,base blood has been deducted %1</source>
        <translation>蓝队违规操作，基地已扣除%1血量</translation>
    </message>
    <message>
        <source>Red base -200</source>
        <translation>红方基地 -200</translation>
    </message>
    <message>
        <source>Blue base -200</source>
        <translation>蓝方基地 -200</translation>
    </message>
    <message>
        <source>Determine to judge the red team win?</source>
        <translation>确定判定红队获胜？</translation>
    </message>
    <message>
        <source>Determine to judge the blue team win?</source>
        <translation>确定判定蓝队获胜？</translation>
    </message>
    <message>
        <source>Red team win judged by Server</source>
        <translation>裁判判定红队获胜</translation>
    </message>
    <message>
        <source>Blue team win judged by Server</source>
        <translation>裁判判定蓝队获胜</translation>
    </message>
</context>
<context>
    <name>ConfirmDlg</name>
    <message>
        <source>None</source>
        <translation>无</translation>
    </message>
    <message>
        <source>Warning</source>
        <translation>警告</translation>
    </message>
    <message>
        <source>The score will not be stored ,continue ?</source>
        <translation>成绩将不会被存储，是否继续？</translation>
    </message>
    <message>
        <source>Yes</source>
        <translation>是</translation>
    </message>
    <message>
        <source>No</source>
        <translation>否</translation>
    </message>
</context>
</TS>
