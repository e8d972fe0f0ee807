<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="zh_CN">
<context>
    <name>AboutPage</name>
    <message>
        <source>Lumentrac</source>
        <translation>Lumentrac</translation>
    </message>
    <message>
        <source>Version:</source>
        <translation>版本：</translation>
    </message>
    <message>
        <source>Service &amp; Support:</source>
        <translation>服务与支持：</translation>
    </message>
</context>
<context>
    <name>AllTextBox</name>
    <message>
        <source>Copy</source>
        <translation>复制</translation>
    </message>
    <message>
        <source>SelectAll</source>
        <translation>全选</translation>
    </message>
</context>
<context>
    <name>CloseBtnPopUp</name>
    <message>
        <source>Please select the state after closing:</source>
        <translation>请选择关闭后的状态：</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>取消</translation>
    </message>
    <message>
        <source>Confirm</source>
        <translation>确定</translation>
    </message>
</context>
<context>
    <name>CloseOptionRow</name>
    <message>
        <source>Minimize to tray</source>
        <translation>最小化到托盘</translation>
    </message>
    <message>
        <source>Exit program</source>
        <translation>退出程序</translation>
    </message>
</context>
<context>
    <name>ComboBoxItem</name>
    <message>
        <source>5GB</source>
        <translation>5GB</translation>
    </message>
    <message>
        <source>10GB</source>
        <translation>10GB</translation>
    </message>
    <message>
        <source>15GB</source>
        <translation>15GB</translation>
    </message>
</context>
<context>
    <name>DateTimeFormatter</name>
    <message>
        <source>today</source>
        <translation>今天</translation>
    </message>
    <message>
        <source>1 day ago</source>
        <translation>1天前</translation>
    </message>
    <message>
        <source>2 days ago</source>
        <translation>2天前</translation>
    </message>
    <message>
        <source>AM</source>
        <translation>上午</translation>
    </message>
    <message>
        <source>PM</source>
        <translation>下午</translation>
    </message>
</context>
<context>
    <name>DeleteAllDataPage</name>
    <message>
        <source>Are you sure you want to delete all data? After deletion, it cannot be restored.</source>
        <translation>确定要删除所有数据吗？删除后将无法恢复。</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>取消</translation>
    </message>
    <message>
        <source>Confirm</source>
        <translation>确定</translation>
    </message>
</context>
<context>
    <name>DialogWindow</name>
    <message>
        <source>close</source>
        <translation>关闭</translation>
    </message>
</context>
<context>
    <name>LumentracBackend</name>
    <message>
        <source>Lumentrac</source>
        <translation>Lumentrac</translation>
    </message>
</context>
<context>
    <name>SearchBox</name>
    <message>
        <source>Enter your memory fragments...</source>
        <translation>输入你的记忆片段...</translation>
    </message>
</context>
<context>
    <name>SearchResultPage</name>
    <message>
        <source>Search Result:</source>
        <translation>搜索结果：</translation>
    </message>
    <message>
        <source>Text Matching</source>
        <translation>文本匹配</translation>
    </message>
    <message>
        <source>Image Matching</source>
        <translation>图像匹配</translation>
    </message>
    <message>
        <source>We couldn&apos;t find the results you were looking for</source>
        <translation>没有找到你要查找的结果</translation>
    </message>
</context>
<context>
    <name>SettingsPage</name>
    <message>
        <source>General</source>
        <translation>通用</translation>
    </message>
    <message>
        <source>Close Window</source>
        <translation>关闭窗口</translation>
    </message>
    <message>
        <source>Screenshot</source>
        <translation>截图</translation>
    </message>
    <message>
        <source>Maximum Space Occupancy</source>
        <translation>最大占用空间</translation>
    </message>
    <message>
        <source>Delete All Data</source>
        <translation>删除所有数据</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>取消</translation>
    </message>
    <message>
        <source>Confirm</source>
        <translation>确定</translation>
    </message>
</context>
<context>
    <name>ShowImageInfoPage</name>
    <message>
        <source>Region Recognition</source>
        <translation>区域识别</translation>
    </message>
    <message>
        <source>Return</source>
        <translation>返回</translation>
    </message>
</context>
<context>
    <name>StartMemoryBtn</name>
    <message>
        <source>Start</source>
        <translation>开始</translation>
    </message>
</context>
<context>
    <name>SubsystemUnavailableWindow</name>
    <message>
        <source>AI service unavailable</source>
        <translation>AI 服务不可用</translation>
    </message>
    <message>
        <source>The AI subsystem was not detected, and the AI service of the application cannot be used. Please go to the System Settings &gt; AI Module Management page to install.</source>
        <translation>未检测到 AI 子系统，应用的 AI 服务无法使用。请前往“系统设置 &gt; AI 模块管理”页面安装。</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>取消</translation>
    </message>
    <message>
        <source>Go Now</source>
        <translation>立即前往</translation>
    </message>
</context>
<context>
    <name>TimeChangeTip</name>
    <message>
        <source>Detected that the system time has been changed</source>
        <translation>检测到系统时间已被修改</translation>
    </message>
    <message>
        <source>Due to the system time being modified to a date earlier than the latest memory, there is a conflict in the current timeline and the memory has been paused. To avoid this conflict, please choose a handling method:</source>
        <translation>由于系统时间被修改为早于最新记忆的日期，当前时间线存在冲突，记忆已暂停。为避免此冲突，请选择处理方式：</translation>
    </message>
    <message>
        <source>·Delete historical memory: Delete data and restart recording.</source>
        <translation>·删除历史记忆：删除数据并重新开始记录。</translation>
    </message>
    <message>
        <source>·Adjust system time: Manually adjust the system time, retain historical data and continue recording.</source>
        <translation>·调整系统时间：手动调整系统时间，保留历史数据并继续记录。</translation>
    </message>
    <message>
        <source>Delete History</source>
        <translation>删除历史</translation>
    </message>
    <message>
        <source>Adjust Time</source>
        <translation>调整时间</translation>
    </message>
</context>
<context>
    <name>TitleBar</name>
    <message>
        <source>Lumentrac</source>
        <translation>Lumentrac</translation>
    </message>
    <message>
        <source>close</source>
        <translation>关闭</translation>
    </message>
    <message>
        <source>minimize</source>
        <translation>最小化</translation>
    </message>
    <message>
        <source>option</source>
        <translation>选项</translation>
    </message>
</context>
<context>
    <name>TitleBarMenu</name>
    <message>
        <source>Settings</source>
        <translation>设置</translation>
    </message>
    <message>
        <source>Help</source>
        <translation>帮助</translation>
    </message>
    <message>
        <source>About</source>
        <translation>关于</translation>
    </message>
    <message>
        <source>Exit</source>
        <translation>退出</translation>
    </message>
</context>
<context>
    <name>TrayIcon</name>
    <message>
        <source>Open Lumentrac</source>
        <translation>打开 Lumentrac</translation>
    </message>
    <message>
        <source>Pause Memory</source>
        <translation>暂停记忆</translation>
    </message>
    <message>
        <source>Start Memorizing</source>
        <translation>开始记忆</translation>
    </message>
    <message>
        <source>Settings</source>
        <translation>设置</translation>
    </message>
    <message>
        <source>Exit</source>
        <translation>退出</translation>
    </message>
    <message>
        <source>Lumentrac</source>
        <translation>Lumentrac</translation>
    </message>
    <message>
        <source>Lumentrac-Memorizing...</source>
        <translation>Lumentrac-正在记忆...</translation>
    </message>
</context>
<context>
    <name>VideoPreviewPage</name>
    <message>
        <source>Last Page</source>
        <translation>上一页</translation>
    </message>
    <message>
        <source>Next Page</source>
        <translation>下一页</translation>
    </message>
</context>
<context>
    <name>WindowSettings</name>
    <message>
        <source>Lumentrac</source>
        <translation>Lumentrac</translation>
    </message>
</context>
<context>
    <name>main</name>
    <message>
        <source>Lumentrac</source>
        <translation>Lumentrac</translation>
    </message>
    <message>
        <source>Lumentrac, allowing you to bid farewell to the pain of searching and experience memories like photos</source>
        <translation>Lumentrac，让你告别搜索之苦，像翻看照片一样重温记忆</translation>
    </message>
    <message>
        <source> Quickly retrieve everything from your computer!</source>
        <translation>快速找回电脑上的一切！</translation>
    </message>
</context>
</TS>
