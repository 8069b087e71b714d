<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="zh_CN" sourcelanguage="en">
<context>
    <name>BrakkoServer</name>
    <message>
        <source>%v/%1</source>
        <translation>%v/%1</translation>
    </message>
    <message>
        <source>Device Open Error:%1</source>
        <translation>设备打开错误：%1</translation>
    </message>
    <message>
        <source>Device Open Success</source>
        <translation>设备打开成功</translation>
    </message>
    <message>
        <source>Active Com Port Count = %1</source>
        <translation>活动串口数量 = %1</translation>
    </message>
    <message>
        <source>Device Device disconnected</source>
        <translation>设备已断开</translation>
    </message>
    <message>
        <source>Error:Robot %1 ID Collision!</source>
        <translation>错误：%1号战车ID冲突！</translation>
    </message>
    <message>
        <source>You robot was killed by server!</source>
        <translation>你的战车已被服务器击毁！</translation>
    </message>
    <message>
        <source>Kill All Robots</source>
        <translation>击毁所有战车</translation>
    </message>
    <message>
        <source>Reset All Robots</source>
        <translation>复位所有战车</translation>
    </message>
    <message>
        <source>Link %1 stopped (error %2); it opens again when its device is plugged in again</source>
        <translation>连接 %1 已停止（错误 %2）；重新插入设备后将再次打开</translation>
    </message>
    <message>
        <source>No link device is plugged in (USB vendor id 0x%1, product id 0x%2): no referee module is heard</source>
        <translation>未插入连接设备（USB 厂商编号 0x%1，产品编号 0x%2）：收不到任何裁判模块</translation>
    </message>
</context>
<context>
    <name>weakpointconfig</name>
    <message>
        <source>weakpointconfig</source>
        <translation>弱点参数配置</translation>
    </message>
    <message>
        <source>Weakpoint set</source>
        <translation>弱点设置</translation>
    </message>
    <message>
        <source>select/deselect all</source>
        <translation>全选/全不选</translation>
    </message>
    <message>
        <source>0x00 (All)</source>
        <translation>0x00 (全部)</translation>
    </message>
    <message>
        <source>Write</source>
        <translation>写入</translation>
    </message>
    <message>
        <source>Min</source>
        <translation>最小</translation>
    </message>
    <message>
        <source>Max</source>
        <translation>最大</translation>
    </message>
    <message>
        <source>Weakpoint read</source>
        <translation>弱点读取</translation>
    </message>
    <message>
        <source>Read</source>
        <translation>读取</translation>
    </message>
    <message>
        <source>clear</source>
        <translation>清除</translation>
    </message>
    <message>
        <source>Set weakpoint Threshold</source>
        <translation>设置弱点阈值</translation>
    </message>
    <message>
        <source>Read weakpoint Threshold</source>
        <translation>读取弱点阈值</translation>
    </message>
    <message>
        <source>Error</source>
        <translation>错误</translation>
    </message>
    <message>
        <source>K can not be 0!</source>
        <translation>K 不能为 0！</translation>
    </message>
    <message>
        <source>Max must large than Min!</source>
        <translation>最大值必须大于最小值！</translation>
    </message>
</context>
</TS>
