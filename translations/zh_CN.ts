<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="zh_CN">
<context>
    <name>AzureTranslator</name>
    <message>
        <source>The target language is not supported.</source>
        <translation>不支持该目标语言。</translation>
    </message>
    <message>
        <source>The service rejected the request: %1</source>
        <translation>服务拒绝了请求：%1</translation>
    </message>
    <message>
        <source>The subscription key or the endpoint is wrong.</source>
        <translation>订阅密钥或终结点有误。</translation>
    </message>
    <message>
        <source>The region does not match the resource: %1</source>
        <translation>区域与资源不匹配：%1</translation>
    </message>
    <message>
        <source>The free quota of the subscription is used up.</source>
        <translation>该订阅的免费额度已用完。</translation>
    </message>
    <message>
        <source>Too many requests; try again in a moment.</source>
        <translation>请求过于频繁，请稍后再试。</translation>
    </message>
    <message>
        <source>The translation service is temporarily unavailable.</source>
        <translation>翻译服务暂时不可用。</translation>
    </message>
    <message>
        <source>Translation failed (error %1).</source>
        <translation>翻译失败（错误 %1）。</translation>
    </message>
    <message>
        <source>There is nothing to translate.</source>
        <translation>没有可翻译的内容。</translation>
    </message>
    <message>
        <source>Too many paragraphs for one request (%1, at most %2).</source>
        <translation>一次请求的段落过多（%1 段，最多 %2 段）。</translation>
    </message>
    <message>
        <source>The text is too long for one request (%1 characters, at most %2).</source>
        <translation>一次请求的文字过长（%1 个字符，最多 %2 个）。</translation>
    </message>
    <message>
        <source>The service sent an unexpected reply.</source>
        <translation>服务返回了无法识别的应答。</translation>
    </message>
</context>
<context>
    <name>DeepLTranslator</name>
    <message>
        <source>The service rejected the request: %1</source>
        <translation>服务拒绝了请求：%1</translation>
    </message>
    <message>
        <source>The API key is wrong or does not match the endpoint.</source>
        <translation>API 密钥有误，或与终结点不匹配。</translation>
    </message>
    <message>
        <source>The requested resource was not found: %1</source>
        <translation>找不到请求的资源：%1</translation>
    </message>
    <message>
        <source>The text is too long for one request.</source>
        <translation>一次请求的文字过长。</translation>
    </message>
    <message>
        <source>Too many requests; try again in a moment.</source>
        <translation>请求过于频繁，请稍后再试。</translation>
    </message>
    <message>
        <source>The character credit of this API key is used up.</source>
        <translation>该 API 密钥的字符额度已用完。</translation>
    </message>
    <message>
        <source>The translation service is temporarily unavailable.</source>
        <translation>翻译服务暂时不可用。</translation>
    </message>
    <message>
        <source>Translation failed (error %1).</source>
        <translation>翻译失败（错误 %1）。</translation>
    </message>
    <message>
        <source>There is nothing to translate.</source>
        <translation>没有可翻译的内容。</translation>
    </message>
    <message>
        <source>Too many paragraphs for one request (%1, at most %2).</source>
        <translation>一次请求的段落过多（%1 段，最多 %2 段）。</translation>
    </message>
    <message>
        <source>The text is too long for one request (%1 characters, at most %2).</source>
        <translation>一次请求的文字过长（%1 个字符，最多 %2 个）。</translation>
    </message>
    <message>
        <source>The service sent an unexpected reply.</source>
        <translation>服务返回了无法识别的应答。</translation>
    </message>
</context>
<context>
    <name>GoogleTranslator</name>
    <message>
        <source>Google has rate-limited this network for the free endpoint. Try again later or switch to DeepL in Preferences.</source>
        <translation>Google 已对此网络限制免费接口的访问。请稍后再试，或在首选项中切换到 DeepL。</translation>
    </message>
    <message>
        <source>Translation failed (error %1).</source>
        <translation>翻译失败（错误 %1）。</translation>
    </message>
    <message>
        <source>There is nothing to translate.</source>
        <translation>没有可翻译的内容。</translation>
    </message>
    <message>
        <source>Too many paragraphs for one request (%1, at most %2).</source>
        <translation>一次请求的段落过多（%1 段，最多 %2 段）。</translation>
    </message>
    <message>
        <source>The text is too long for one request (%1 characters, at most %2).</source>
        <translation>一次请求的文字过长（%1 个字符，最多 %2 个）。</translation>
    </message>
    <message>
        <source>The service sent an unexpected reply.</source>
        <translation>服务返回了无法识别的应答。</translation>
    </message>
</context>
<context>
    <name>Hotkey</name>
    <message>
        <source>The key combination is taken by another program</source>
        <translation>该组合键已被其他程序占用</translation>
    </message>
    <message>
        <source>A value is out of range</source>
        <translation>数值超出范围</translation>
    </message>
    <message>
        <source>The root window is not available</source>
        <translation>无法访问根窗口</translation>
    </message>
    <message>
        <source>The X server is out of memory</source>
        <translation>X 服务器内存不足</translation>
    </message>
    <message>
        <source>Unknown error</source>
        <translation>未知错误</translation>
    </message>
    <message>
        <source>%1 (error %2)</source>
        <translation>%1（错误 %2）</translation>
    </message>
    <message>
        <source>No display: global hotkeys need an X11 session</source>
        <translation>没有显示器：全局快捷键需要 X11 会话</translation>
    </message>
    <message>
        <source>Unsupported key</source>
        <translation>不支持的按键</translation>
    </message>
    <message>
        <source>The key combination is already used for &quot;%1&quot;</source>
        <translation>该组合键已用于“%1”</translation>
    </message>
    <message>
        <source>Snip</source>
        <translation>截图</translation>
    </message>
    <message>
        <source>Paste</source>
        <translation>贴图</translation>
    </message>
    <message>
        <source>Hide/Show all pasters</source>
        <translation>隐藏/显示所有贴图</translation>
    </message>
    <message>
        <source>Switch paster group</source>
        <translation>切换贴图分组</translation>
    </message>
    <message>
        <source>Snip and copy</source>
        <translation>截图并复制</translation>
    </message>
    <message>
        <source>Snip to file</source>
        <translation>截图到文件</translation>
    </message>
    <message>
        <source>Snip full screen</source>
        <translation>全屏截图</translation>
    </message>
    <message>
        <source>Recognize text</source>
        <translation>识别文字</translation>
    </message>
</context>
<context>
    <name>QObject</name>
    <message>
        <source>There is no image to save.</source>
        <translation>没有可保存的图片。</translation>
    </message>
    <message>
        <source>The file name has no extension, such as .png, to tell the image format.</source>
        <translation>文件名没有扩展名（例如 .png），无法确定图片格式。</translation>
    </message>
    <message>
        <source>Images cannot be saved as &quot;%1&quot;.</source>
        <translation>图片无法保存为“%1”。</translation>
    </message>
    <message>
        <source>Save image</source>
        <translation>保存图片</translation>
    </message>
    <message>
        <source>PNG (*.png);;JPEG (*.jpg);;BMP (*.bmp);;WebP (*.webp)</source>
        <translation>PNG (*.png);;JPEG (*.jpg);;BMP (*.bmp);;WebP (*.webp)</translation>
    </message>
    <message>
        <source>Text recognition failed (%1).</source>
        <translation>文字识别失败（%1）。</translation>
    </message>
    <message>
        <source>Nothing to recognize: the image is empty.</source>
        <translation>没有可识别的内容：图片为空。</translation>
    </message>
    <message>
        <source>the OCR engine was closed before the recognition finished</source>
        <translation>识别完成之前 OCR 引擎已关闭</translation>
    </message>
</context>
<context>
    <name>kv::AboutPage</name>
    <message>
        <source>Built with Qt %1 on %2</source>
        <translation>基于 Qt %1 构建，平台 %2</translation>
    </message>
    <message>
        <source>Korvane</source>
        <translation>Korvane</translation>
    </message>
    <message>
        <source>Version %1</source>
        <translation>版本 %1</translation>
    </message>
    <message>
        <source>A screenshot, annotation, paste-to-screen and OCR tool for Linux (X11).</source>
        <translation>适用于 Linux (X11) 的截图、标注、贴图和文字识别工具。</translation>
    </message>
    <message>
        <source>Licence</source>
        <translation>许可证</translation>
    </message>
    <message>
        <source>Free software under the MIT licence. Made by the Korvane developers.</source>
        <translation>以 MIT 许可证发布的自由软件，由 Korvane 开发者制作。</translation>
    </message>
    <message>
        <source>Contact</source>
        <translation>联系方式</translation>
    </message>
    <message>
        <source>Feedback</source>
        <translation>反馈</translation>
    </message>
    <message>
        <source>Open source licences</source>
        <translation>开源许可证</translation>
    </message>
    <message>
        <source>About Qt</source>
        <translation>关于 Qt</translation>
    </message>
    <message>
        <source>Open config folder</source>
        <translation>打开配置文件夹</translation>
    </message>
    <message>
        <source>%1 is not bundled with this build.</source>
        <translation>此版本未包含 %1。</translation>
    </message>
    <message>
        <source>Korvane bundles or links the following third-party open source components.</source>
        <translation>Korvane 包含或链接了以下第三方开源组件。</translation>
    </message>
    <message>
        <source>About</source>
        <translation>关于</translation>
    </message>
</context>
<context>
    <name>kv::AnnotationCommand</name>
    <message>
        <source>Add annotation</source>
        <translation>添加标注</translation>
    </message>
    <message>
        <source>Delete annotation</source>
        <translation>删除标注</translation>
    </message>
    <message>
        <source>Change annotation</source>
        <translation>修改标注</translation>
    </message>
    <message>
        <source>Move annotations</source>
        <translation>移动标注</translation>
    </message>
</context>
<context>
    <name>kv::AnnotationToolBar</name>
    <message>
        <source>Rectangle</source>
        <translation>矩形</translation>
    </message>
    <message>
        <source>Arrow</source>
        <translation>箭头</translation>
    </message>
    <message>
        <source>Pen</source>
        <translation>画笔</translation>
    </message>
    <message>
        <source>Marker</source>
        <translation>记号笔</translation>
    </message>
    <message>
        <source>Mosaic</source>
        <translation>马赛克</translation>
    </message>
    <message>
        <source>Text</source>
        <translation>文字</translation>
    </message>
    <message>
        <source>Number</source>
        <translation>序号</translation>
    </message>
    <message>
        <source>Eraser</source>
        <translation>橡皮擦</translation>
    </message>
    <message>
        <source>Long screenshot</source>
        <translation>长截图</translation>
    </message>
    <message>
        <source>Undo</source>
        <translation>撤销</translation>
    </message>
    <message>
        <source>Redo</source>
        <translation>重做</translation>
    </message>
    <message>
        <source>Save</source>
        <translation>保存</translation>
    </message>
    <message>
        <source>Copy</source>
        <translation>复制</translation>
    </message>
    <message>
        <source>Recognize text</source>
        <translation>识别文字</translation>
    </message>
    <message>
        <source>Pin</source>
        <translation>贴到屏幕</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>取消</translation>
    </message>
    <message>
        <source>Ellipse</source>
        <translation>椭圆</translation>
    </message>
    <message>
        <source>Line</source>
        <translation>直线</translation>
    </message>
    <message>
        <source>Single arrow</source>
        <translation>单箭头</translation>
    </message>
    <message>
        <source>Double arrow</source>
        <translation>双箭头</translation>
    </message>
    <message>
        <source>Blur</source>
        <translation>模糊</translation>
    </message>
    <message>
        <source>Filled</source>
        <translation>填充</translation>
    </message>
    <message>
        <source>Round eraser</source>
        <translation>圆形橡皮擦</translation>
    </message>
    <message>
        <source>Square eraser</source>
        <translation>方形橡皮擦</translation>
    </message>
    <message>
        <source>Bold</source>
        <translation>粗体</translation>
    </message>
    <message>
        <source>Italic</source>
        <translation>斜体</translation>
    </message>
    <message>
        <source>Underline</source>
        <translation>下划线</translation>
    </message>
    <message>
        <source>Font</source>
        <translation>字体</translation>
    </message>
    <message>
        <source>Font size</source>
        <translation>字号</translation>
    </message>
</context>
<context>
    <name>kv::Application</name>
    <message>
        <source>The save folder %1 cannot be used: %2.
The image was saved as %3.</source>
        <translation>保存文件夹 %1 无法使用：%2。
图片已保存为 %3。</translation>
    </message>
    <message>
        <source>Saved in another folder</source>
        <translation>已保存到其他文件夹</translation>
    </message>
    <message>
        <source>Nothing to paste</source>
        <translation>没有可贴的内容</translation>
    </message>
    <message>
        <source>Image not saved</source>
        <translation>图片未保存</translation>
    </message>
    <message>
        <source>%1
%2</source>
        <translation>%1
%2</translation>
    </message>
    <message>
        <source>No tray icon</source>
        <translation>没有托盘图标</translation>
    </message>
    <message>
        <source>This desktop shows no tray icons. Korvane keeps running: use its hotkeys, or &quot;%1 snip&quot; in a terminal.</source>
        <translation>此桌面不显示托盘图标。Korvane 仍在运行：请使用快捷键，或在终端中运行“%1 snip”。</translation>
    </message>
    <message>
        <source>(unset)</source>
        <translation>（未设置）</translation>
    </message>
    <message>
        <source>Korvane is running</source>
        <translation>Korvane 正在运行</translation>
    </message>
    <message>
        <source>Press %1 to snip, %2 to paste. The tray icon holds every command.</source>
        <translation>按 %1 截图，按 %2 贴图。托盘图标里有全部命令。</translation>
    </message>
    <message>
        <source>Press %1 to snip, %2 to paste, or run &quot;%3 snip&quot; in a terminal.</source>
        <translation>按 %1 截图，按 %2 贴图，或在终端中运行“%3 snip”。</translation>
    </message>
    <message>
        <source>Hotkey unavailable</source>
        <translation>快捷键不可用</translation>
    </message>
    <message>
        <source>%1 (%2): %3</source>
        <translation>%1（%2）：%3</translation>
    </message>
    <message>
        <source>Some files were not pinned</source>
        <translation>部分文件未能贴到屏幕上</translation>
    </message>
    <message>
        <source>No OCR language pack is installed. Install a Tesseract language package (for example tesseract-ocr-eng).</source>
        <translation>未安装任何文字识别语言包。请安装 Tesseract 语言包(例如 tesseract-ocr-eng)。</translation>
    </message>
    <message>
        <source>The shared trial credit of this build is used up. Enter your own free DeepL API key in Preferences.</source>
        <translation>此版本共享的试用额度已用完。请在首选项中输入您自己的免费 DeepL API 密钥。</translation>
    </message>
    <message>
        <source>Enter the translation service key in Preferences first.</source>
        <translation>请先在首选项中输入翻译服务的密钥。</translation>
    </message>
    <message>
        <source>There is nothing to translate.</source>
        <translation>没有可翻译的内容。</translation>
    </message>
</context>
<context>
    <name>kv::AzureTranslator</name>
    <message>
        <source>No subscription key is set for the translation service.</source>
        <translation>尚未设置翻译服务的订阅密钥。</translation>
    </message>
    <message>
        <source>The API key contains characters that cannot be sent.</source>
        <translation>API 密钥含有无法发送的字符。</translation>
    </message>
    <message>
        <source>The translation endpoint must use https.</source>
        <translation>翻译终结点必须使用 https。</translation>
    </message>
    <message>
        <source>Could not reach the translation service: %1</source>
        <translation>无法连接翻译服务：%1</translation>
    </message>
</context>
<context>
    <name>kv::ControlPage</name>
    <message>
        <source>Press the key combination while the field has focus. Esc cancels the recording, Backspace clears the shortcut.</source>
        <translation>在输入框获得焦点时按下组合键。Esc 取消录制，Backspace 清除快捷键。</translation>
    </message>
    <message>
        <source>Super + left drag: pin the dragged area (release the mouse or Super)</source>
        <translation>Super + 左键拖动：把拖出的区域贴到屏幕上（松开鼠标或 Super 键结束）</translation>
    </message>
    <message>
        <source>Hold Super and drag with the left mouse button anywhere on the screen.</source>
        <translation>按住 Super 键，在屏幕任意位置用鼠标左键拖动。</translation>
    </message>
    <message>
        <source>Mouse wheel on a pasted image</source>
        <translation>贴图上的鼠标滚轮</translation>
    </message>
    <message>
        <source>Zoom</source>
        <translation>缩放</translation>
    </message>
    <message>
        <source>Opacity</source>
        <translation>不透明度</translation>
    </message>
    <message>
        <source>Rotate</source>
        <translation>旋转</translation>
    </message>
    <message>
        <source>Nothing</source>
        <translation>无操作</translation>
    </message>
    <message>
        <source>Wheel:</source>
        <translation>滚轮：</translation>
    </message>
    <message>
        <source>Ctrl + wheel:</source>
        <translation>Ctrl + 滚轮：</translation>
    </message>
    <message>
        <source>Shift + wheel:</source>
        <translation>Shift + 滚轮：</translation>
    </message>
    <message>
        <source>Cannot use %1 for &quot;%2&quot;: %3</source>
        <translation>无法将 %1 用于“%2”：%3</translation>
    </message>
    <message>
        <source>Control</source>
        <translation>操作</translation>
    </message>
</context>
<context>
    <name>kv::DeepLTranslator</name>
    <message>
        <source>No API key is set for the translation service.</source>
        <translation>尚未设置翻译服务的 API 密钥。</translation>
    </message>
    <message>
        <source>The shared trial credit of this build is used up. Enter your own free DeepL API key in Preferences.</source>
        <translation>此版本共享的试用额度已用完。请在首选项中输入您自己的免费 DeepL API 密钥。</translation>
    </message>
    <message>
        <source>The API key contains characters that cannot be sent.</source>
        <translation>API 密钥含有无法发送的字符。</translation>
    </message>
    <message>
        <source>Could not reach the translation service: %1</source>
        <translation>无法连接翻译服务：%1</translation>
    </message>
</context>
<context>
    <name>kv::GeneralPage</name>
    <message>
        <source>Language:</source>
        <translation>语言：</translation>
    </message>
    <message>
        <source>Dark</source>
        <translation>深色</translation>
    </message>
    <message>
        <source>Light</source>
        <translation>浅色</translation>
    </message>
    <message>
        <source>Follow system</source>
        <translation>跟随系统</translation>
    </message>
    <message>
        <source>Theme:</source>
        <translation>主题：</translation>
    </message>
    <message>
        <source>Start when I log in</source>
        <translation>登录时启动</translation>
    </message>
    <message>
        <source>Run as administrator</source>
        <translation>以管理员身份运行</translation>
    </message>
    <message>
        <source>Not available on this system</source>
        <translation>此系统上不可用</translation>
    </message>
    <message>
        <source>Play sounds</source>
        <translation>播放声音</translation>
    </message>
    <message>
        <source>Write a log file</source>
        <translation>写入日志文件</translation>
    </message>
    <message>
        <source>Settings, pasted-image history, crash reports and the log file are stored here.</source>
        <translation>设置、贴图历史、崩溃报告和日志文件都保存在这里。</translation>
    </message>
    <message>
        <source>Data folder:</source>
        <translation>数据文件夹：</translation>
    </message>
    <message>
        <source>Running as administrator takes effect after a restart.</source>
        <translation>以管理员身份运行将在重启后生效。</translation>
    </message>
    <message>
        <source>System default</source>
        <translation>系统默认</translation>
    </message>
    <message>
        <source>Could not add the program to the log-in start-up entries.</source>
        <translation>无法将程序添加到登录启动项。</translation>
    </message>
    <message>
        <source>Could not remove the program from the log-in start-up entries.</source>
        <translation>无法从登录启动项中移除程序。</translation>
    </message>
    <message>
        <source>General</source>
        <translation>常规</translation>
    </message>
    <message>
        <source>Not needed: X11 gives every program of a session the same rights.</source>
        <translation>不需要：X11 给同一会话中的每个程序相同的权限。</translation>
    </message>
</context>
<context>
    <name>kv::GoogleTranslator</name>
    <message>
        <source>Could not reach the translation service: %1</source>
        <translation>无法连接翻译服务：%1</translation>
    </message>
</context>
<context>
    <name>kv::HistoryDialog</name>
    <message>
        <source>History</source>
        <translation>历史记录</translation>
    </message>
    <message>
        <source>Show:</source>
        <translation>显示：</translation>
    </message>
    <message>
        <source>All</source>
        <translation>全部</translation>
    </message>
    <message>
        <source>Snips</source>
        <translation>截图</translation>
    </message>
    <message>
        <source>Pasted images</source>
        <translation>贴图</translation>
    </message>
    <message>
        <source>No history yet.</source>
        <translation>还没有历史记录。</translation>
    </message>
    <message>
        <source>Pin to screen</source>
        <translation>贴到屏幕</translation>
    </message>
    <message>
        <source>Copy</source>
        <translation>复制</translation>
    </message>
    <message>
        <source>Save as...</source>
        <translation>另存为...</translation>
    </message>
    <message>
        <source>Delete</source>
        <translation>删除</translation>
    </message>
    <message>
        <source>Clear all</source>
        <translation>全部清除</translation>
    </message>
    <message>
        <source>Delete this entry? The image file is removed from disk.</source>
        <translation>删除这条记录吗？图片文件会从磁盘上删除。</translation>
    </message>
    <message>
        <source>Delete %1 entries? Their image files are removed from disk.</source>
        <translation>删除 %1 条记录吗？它们的图片文件会从磁盘上删除。</translation>
    </message>
    <message>
        <source>Delete all %1 entries shown here? Their image files are removed from disk.</source>
        <translation>删除这里显示的全部 %1 条记录吗？它们的图片文件会从磁盘上删除。</translation>
    </message>
    <message>
        <source>These images are pinned on the screen. Close their windows to delete them.</source>
        <translation>这些图片正贴在屏幕上。请先关闭它们的窗口再删除。</translation>
    </message>
    <message>
        <source>%1 of them are pinned on the screen and are kept.</source>
        <translation>其中 %1 张正贴在屏幕上，将被保留。</translation>
    </message>
</context>
<context>
    <name>kv::OcrResultDialog</name>
    <message>
        <source>Recognized text</source>
        <translation>识别出的文字</translation>
    </message>
    <message>
        <source>Copy all</source>
        <translation>全部复制</translation>
    </message>
    <message>
        <source>Merge into paragraph</source>
        <translation>合并为段落</translation>
    </message>
    <message>
        <source>Language:</source>
        <translation>语言：</translation>
    </message>
    <message>
        <source>Translate</source>
        <translation>翻译</translation>
    </message>
    <message>
        <source>Copy translation</source>
        <translation>复制译文</translation>
    </message>
    <message>
        <source>to</source>
        <translation>译为</translation>
    </message>
    <message>
        <source>Recognizing... %1 / %2 lines</source>
        <translation>正在识别... %1 / %2 行</translation>
    </message>
    <message>
        <source>Recognizing...</source>
        <translation>正在识别...</translation>
    </message>
    <message>
        <source>Automatic</source>
        <translation>自动</translation>
    </message>
    <message>
        <source>Translating...</source>
        <translation>正在翻译...</translation>
    </message>
    <message>
        <source>Translated from %1</source>
        <translation>译自%1</translation>
    </message>
    <message>
        <source>Split into lines</source>
        <translation>拆分为多行</translation>
    </message>
    <message>
        <source>Nothing was recognized. If the text is in a language that is not listed above, install its Tesseract language package (tesseract-ocr-&lt;code&gt;, for example tesseract-ocr-deu for German) and open this dialog again.</source>
        <translation>没有识别出文字。如果文字的语言不在上面的列表中，请安装它的 Tesseract 语言包（tesseract-ocr-&lt;代码&gt;，例如德语为 tesseract-ocr-deu），然后重新打开此对话框。</translation>
    </message>
    <message>
        <source>Text recognition failed</source>
        <translation>文字识别失败</translation>
    </message>
    <message>
        <source>Languages are installed as system packages named tesseract-ocr-&lt;code&gt;, for example: sudo apt install tesseract-ocr-deu</source>
        <translation>语言以名为 tesseract-ocr-&lt;代码&gt; 的系统软件包安装，例如：sudo apt install tesseract-ocr-deu</translation>
    </message>
</context>
<context>
    <name>kv::OutputPage</name>
    <message>
        <source>This folder cannot be made or written: %1</source>
        <translation>无法创建或写入此文件夹：%1</translation>
    </message>
    <message>
        <source>Browse...</source>
        <translation>浏览...</translation>
    </message>
    <message>
        <source>Save folder:</source>
        <translation>保存文件夹：</translation>
    </message>
    <message>
        <source>File name:</source>
        <translation>文件名：</translation>
    </message>
    <message>
        <source>Preview:</source>
        <translation>预览：</translation>
    </message>
    <message>
        <source>Tokens: yyyy yy MM dd HH hh mm ss zzz AP ap - any other text is used literally.</source>
        <translation>占位符：yyyy yy MM dd HH hh mm ss zzz AP ap，其他文字按原样使用。</translation>
    </message>
    <message>
        <source>PNG</source>
        <translation>PNG</translation>
    </message>
    <message>
        <source>JPEG</source>
        <translation>JPEG</translation>
    </message>
    <message>
        <source>BMP</source>
        <translation>BMP</translation>
    </message>
    <message>
        <source>WebP</source>
        <translation>WebP</translation>
    </message>
    <message>
        <source>Format:</source>
        <translation>格式：</translation>
    </message>
    <message>
        <source>JPEG quality:</source>
        <translation>JPEG 质量：</translation>
    </message>
    <message>
        <source>Copy the file path after saving</source>
        <translation>保存后复制文件路径</translation>
    </message>
    <message>
        <source>Select the save folder</source>
        <translation>选择保存文件夹</translation>
    </message>
    <message>
        <source>Output</source>
        <translation>输出</translation>
    </message>
</context>
<context>
    <name>kv::PastePage</name>
    <message>
        <source>Default opacity:</source>
        <translation>默认不透明度：</translation>
    </message>
    <message>
        <source>Zoom step:</source>
        <translation>缩放步长：</translation>
    </message>
    <message>
        <source>Remember the position of pasted images</source>
        <translation>记住贴图的位置</translation>
    </message>
    <message>
        <source> px</source>
        <translation> 像素</translation>
    </message>
    <message>
        <source>Thumbnail size:</source>
        <translation>缩略图大小：</translation>
    </message>
    <message>
        <source>Show a shadow around pasted images</source>
        <translation>在贴图周围显示阴影</translation>
    </message>
    <message>
        <source>Number of groups:</source>
        <translation>分组数量：</translation>
    </message>
    <message>
        <source>%1%</source>
        <translation>%1%</translation>
    </message>
    <message>
        <source>Paste</source>
        <translation>贴图</translation>
    </message>
</context>
<context>
    <name>kv::PasterManager</name>
    <message>
        <source>The image is empty</source>
        <translation>图片为空</translation>
    </message>
    <message>
        <source>The clipboard is empty</source>
        <translation>剪贴板为空</translation>
    </message>
    <message>
        <source>The clipboard does not contain an image, text or colour value</source>
        <translation>剪贴板中没有图片、文字或颜色值</translation>
    </message>
    <message>
        <source>The clipboard picture is too large to pin (%1 x %2 pixels)</source>
        <translation>剪贴板中的图片太大，无法贴图（%1 x %2 像素）</translation>
    </message>
</context>
<context>
    <name>kv::PasterWindow</name>
    <message>
        <source>Leave annotation mode</source>
        <translation>退出标注模式</translation>
    </message>
    <message>
        <source>Copy</source>
        <translation>复制</translation>
    </message>
    <message>
        <source>Save as...</source>
        <translation>另存为...</translation>
    </message>
    <message>
        <source>Recognize text</source>
        <translation>识别文字</translation>
    </message>
    <message>
        <source>Show toolbar</source>
        <translation>显示工具栏</translation>
    </message>
    <message>
        <source>Shadow</source>
        <translation>阴影</translation>
    </message>
    <message>
        <source>Drag out as file</source>
        <translation>拖出为文件</translation>
    </message>
    <message>
        <source>Zoom</source>
        <translation>缩放</translation>
    </message>
    <message>
        <source>100%</source>
        <translation>100%</translation>
    </message>
    <message>
        <source>Fit to screen</source>
        <translation>适应屏幕</translation>
    </message>
    <message>
        <source>Rotate 90 CW</source>
        <translation>顺时针旋转 90°</translation>
    </message>
    <message>
        <source>Rotate 90 CCW</source>
        <translation>逆时针旋转 90°</translation>
    </message>
    <message>
        <source>Flip horizontal</source>
        <translation>水平翻转</translation>
    </message>
    <message>
        <source>Flip vertical</source>
        <translation>垂直翻转</translation>
    </message>
    <message>
        <source>Thumbnail</source>
        <translation>缩略图</translation>
    </message>
    <message>
        <source>Hide</source>
        <translation>隐藏</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>关闭</translation>
    </message>
    <message>
        <source>Destroy</source>
        <translation>销毁</translation>
    </message>
</context>
<context>
    <name>kv::RapidOcrEngine</name>
    <message>
        <source>The built-in OCR models are missing (folder &quot;ocr-models&quot; next to the program).</source>
        <translation>缺少内置的 OCR 模型（程序旁的“ocr-models”文件夹）。</translation>
    </message>
    <message>
        <source>The OCR worker thread is not running.</source>
        <translation>OCR 工作线程没有运行。</translation>
    </message>
</context>
<context>
    <name>kv::ResizeDialog</name>
    <message>
        <source> px</source>
        <translation> 像素</translation>
    </message>
    <message>
        <source>Resize</source>
        <translation>调整大小</translation>
    </message>
    <message>
        <source>Presets</source>
        <translation>预设</translation>
    </message>
</context>
<context>
    <name>kv::SettingsDialog</name>
    <message>
        <source>Preferences</source>
        <translation>首选项</translation>
    </message>
</context>
<context>
    <name>kv::SettingsPage</name>
    <message>
        <source>Restore defaults</source>
        <translation>恢复默认值</translation>
    </message>
</context>
<context>
    <name>kv::SizeLabel</name>
    <message>
        <source>Click to set an exact size</source>
        <translation>单击以设置精确尺寸</translation>
    </message>
</context>
<context>
    <name>kv::SnipHints</name>
    <message>
        <source>Move the cursor by 1 pixel</source>
        <translation>将光标移动 1 像素</translation>
    </message>
    <message>
        <source>Move the snipping area by 1 pixel</source>
        <translation>将截图区域移动 1 像素</translation>
    </message>
    <message>
        <source>Shrink the selected rectangular area</source>
        <translation>缩小选中的矩形区域</translation>
    </message>
    <message>
        <source>Stretch the selected rectangular area</source>
        <translation>扩大选中的矩形区域</translation>
    </message>
    <message>
        <source>Toggle between window and control detection</source>
        <translation>在窗口检测和控件检测之间切换</translation>
    </message>
    <message>
        <source>Select the active screen / full screen</source>
        <translation>选择当前屏幕 / 全屏</translation>
    </message>
</context>
<context>
    <name>kv::SnipPage</name>
    <message>
        <source>Built-in (RapidOCR, offline, no language packs needed)</source>
        <translation>内置（RapidOCR，离线，无需语言包）</translation>
    </message>
    <message>
        <source>Tesseract OCR (uses the installed Tesseract language data)</source>
        <translation>Tesseract OCR（使用已安装的 Tesseract 语言数据）</translation>
    </message>
    <message>
        <source>Automatically detect windows</source>
        <translation>自动检测窗口</translation>
    </message>
    <message>
        <source>Detect controls inside windows</source>
        <translation>检测窗口内的控件</translation>
    </message>
    <message>
        <source>Show the magnifier</source>
        <translation>显示放大镜</translation>
    </message>
    <message>
        <source>Show the keyboard-shortcut hints</source>
        <translation>显示快捷键提示</translation>
    </message>
    <message>
        <source>Ask for confirmation when Esc aborts a snip</source>
        <translation>按 Esc 放弃截图时请求确认</translation>
    </message>
    <message>
        <source>Pin the image after copying</source>
        <translation>复制后贴到屏幕上</translation>
    </message>
    <message>
        <source>Selection border colour:</source>
        <translation>选区边框颜色：</translation>
    </message>
    <message>
        <source>Default annotation colour:</source>
        <translation>默认标注颜色：</translation>
    </message>
    <message>
        <source>Default annotation width:</source>
        <translation>默认标注线宽：</translation>
    </message>
    <message>
        <source>None</source>
        <translation>无</translation>
    </message>
    <message>
        <source>Rectangle</source>
        <translation>矩形</translation>
    </message>
    <message>
        <source>Arrow</source>
        <translation>箭头</translation>
    </message>
    <message>
        <source>Pen</source>
        <translation>画笔</translation>
    </message>
    <message>
        <source>Marker</source>
        <translation>记号笔</translation>
    </message>
    <message>
        <source>Mosaic</source>
        <translation>马赛克</translation>
    </message>
    <message>
        <source>Text</source>
        <translation>文字</translation>
    </message>
    <message>
        <source>Number</source>
        <translation>序号</translation>
    </message>
    <message>
        <source>Default tool:</source>
        <translation>默认工具：</translation>
    </message>
    <message>
        <source>Text recognition engine:</source>
        <translation>文字识别引擎：</translation>
    </message>
    <message>
        <source>Text recognition language:</source>
        <translation>文字识别语言：</translation>
    </message>
    <message>
        <source>Automatic</source>
        <translation>自动</translation>
    </message>
    <message>
        <source>No Tesseract language data is installed.</source>
        <translation>没有安装 Tesseract 语言数据。</translation>
    </message>
    <message>
        <source>Installed OCR languages: %1</source>
        <translation>已安装的识别语言：%1</translation>
    </message>
    <message>
        <source>To read another language, install its Tesseract language data (Debian package tesseract-ocr-&lt;code&gt;).</source>
        <translation>要识别其他语言，请安装它的 Tesseract 语言数据（Debian 软件包 tesseract-ocr-&lt;代码&gt;）。</translation>
    </message>
    <message>
        <source>Open the language data folder</source>
        <translation>打开语言数据文件夹</translation>
    </message>
    <message>
        <source>Snip</source>
        <translation>截图</translation>
    </message>
</context>
<context>
    <name>kv::SnipperWindow</name>
    <message>
        <source>Discard the current annotations and start a new selection?</source>
        <translation>放弃当前的标注并重新选择区域吗？</translation>
    </message>
    <message>
        <source>Discard this snip?</source>
        <translation>放弃这张截图吗？</translation>
    </message>
    <message>
        <source>A long screenshot must stay within one screen.</source>
        <translation>长截图必须位于同一个屏幕内。</translation>
    </message>
    <message>
        <source>Discard the current annotations and take a long screenshot?</source>
        <translation>放弃当前的标注并进行长截图吗？</translation>
    </message>
    <message>
        <source>Scrolled too far: scroll back a little</source>
        <translation>滚动得太远了：请往回滚动一点</translation>
    </message>
</context>
<context>
    <name>kv::TessOcrEngine</name>
    <message>
        <source>The OCR worker thread is not running.</source>
        <translation>OCR 工作线程没有运行。</translation>
    </message>
</context>
<context>
    <name>kv::TranslatePage</name>
    <message>
        <source>Google Translate (free, unofficial endpoint)</source>
        <translation>Google 翻译（免费，非官方接口）</translation>
    </message>
    <message>
        <source>Service:</source>
        <translation>服务：</translation>
    </message>
    <message>
        <source>Same as the interface language</source>
        <translation>与界面语言相同</translation>
    </message>
    <message>
        <source>Translate to:</source>
        <translation>翻译为：</translation>
    </message>
    <message>
        <source>Optional: your own DeepL API key replaces the built-in one</source>
        <translation>可选：用你自己的 DeepL API 密钥替换内置密钥</translation>
    </message>
    <message>
        <source>Your DeepL API key</source>
        <translation>你的 DeepL API 密钥</translation>
    </message>
    <message>
        <source>Show</source>
        <translation>显示</translation>
    </message>
    <message>
        <source>API key:</source>
        <translation>API 密钥：</translation>
    </message>
    <message>
        <source>Test connection</source>
        <translation>测试连接</translation>
    </message>
    <message>
        <source>Hide</source>
        <translation>隐藏</translation>
    </message>
    <message>
        <source>Text is sent to the service only when you press &quot;Translate&quot; in the recognized-text window.</source>
        <translation>只有在识别结果窗口中按下“翻译”时，文字才会发送给该服务。</translation>
    </message>
    <message>
        <source>This build includes a shared trial key with a one-time character credit. Once it is used up, enter a free key of your own; it is stored encrypted for your user account on this computer.</source>
        <translation>此版本包含一个共享的试用密钥，附带一次性的字符额度。额度用完后，请填入你自己的免费密钥；它会为你在这台电脑上的用户账户加密保存。</translation>
    </message>
    <message>
        <source>The key is stored encrypted for your user account on this computer. A free DeepL Developer key comes with a one-time credit of 1 million characters.</source>
        <translation>密钥会为你在这台电脑上的用户账户加密保存。免费的 DeepL Developer 密钥附带一次性的 100 万字符额度。</translation>
    </message>
    <message>
        <source>Get a DeepL API key</source>
        <translation>获取 DeepL API 密钥</translation>
    </message>
    <message>
        <source>Azure Translator takes its endpoint, region and key from the configuration file; this page keeps them as they are.</source>
        <translation>Azure 翻译从配置文件中读取终结点、区域和密钥；此页面保持它们不变。</translation>
    </message>
    <message>
        <source>Google Translate is used through the unofficial endpoint of Chrome&apos;s dictionary: free and without a key, but Google may rate-limit or stop it at any time, and it is not reachable from mainland China without a proxy. Switch to DeepL if it fails.</source>
        <translation>Google 翻译通过 Chrome 词典的非官方接口使用：免费且无需密钥，但 Google 可能随时限流或停止该接口，且在中国大陆不使用代理无法访问。如果失败，请切换到 DeepL。</translation>
    </message>
    <message>
        <source>The key was not stored: it could not be encrypted with the private key in %1.</source>
        <translation>密钥未保存：无法用 %1 中的私钥加密。</translation>
    </message>
    <message>
        <source>Enter the API key first.</source>
        <translation>请先输入 API 密钥。</translation>
    </message>
    <message>
        <source>Testing...</source>
        <translation>正在测试...</translation>
    </message>
    <message>
        <source>The test was interrupted.</source>
        <translation>测试被中断。</translation>
    </message>
    <message>
        <source>Connected: &quot;Hello&quot; is &quot;%1&quot;.</source>
        <translation>已连接：“Hello”译为“%1”。</translation>
    </message>
    <message>
        <source>Used %1 of %2 characters.</source>
        <translation>已使用 %1 / %2 个字符。</translation>
    </message>
    <message>
        <source>Translate</source>
        <translation>翻译</translation>
    </message>
</context>
<context>
    <name>kv::TrayIcon</name>
    <message>
        <source>Snip</source>
        <translation>截图</translation>
    </message>
    <message>
        <source>Paste</source>
        <translation>贴图</translation>
    </message>
    <message>
        <source>Hide/Show all pasters</source>
        <translation>隐藏/显示所有贴图</translation>
    </message>
    <message>
        <source>Switch paster group</source>
        <translation>切换贴图分组</translation>
    </message>
    <message>
        <source>History...</source>
        <translation>历史记录...</translation>
    </message>
    <message>
        <source>Preferences...</source>
        <translation>首选项...</translation>
    </message>
    <message>
        <source>Quit</source>
        <translation>退出</translation>
    </message>
</context>
<context>
    <name>kv::ui::ColorPicker</name>
    <message>
        <source>More colours...</source>
        <translation>更多颜色...</translation>
    </message>
    <message>
        <source>More colours</source>
        <translation>更多颜色</translation>
    </message>
    <message>
        <source>Select colour</source>
        <translation>选择颜色</translation>
    </message>
</context>
<context>
    <name>kv::ui::HotkeyEdit</name>
    <message>
        <source>Press shortcut</source>
        <translation>请按快捷键</translation>
    </message>
    <message>
        <source>Clear shortcut</source>
        <translation>清除快捷键</translation>
    </message>
</context>
<context>
    <name>kv::ui::WidthPicker</name>
    <message>
        <source>Thin</source>
        <translation>细</translation>
    </message>
    <message>
        <source>Medium</source>
        <translation>中</translation>
    </message>
    <message>
        <source>Thick</source>
        <translation>粗</translation>
    </message>
    <message>
        <source>Line width</source>
        <translation>线宽</translation>
    </message>
</context>
<context>
    <name>kv::ImageFile</name>
    <message>
        <source>the file does not exist</source>
        <translation>文件不存在</translation>
    </message>
    <message>
        <source>not a regular file</source>
        <translation>不是普通文件</translation>
    </message>
    <message>
        <source>the file is larger than %1 MB</source>
        <translation>文件大于 %1 MB</translation>
    </message>
    <message>
        <source>the picture is too large (%1 x %2 pixels)</source>
        <translation>图片太大（%1 x %2 像素）</translation>
    </message>
</context>
<context>
    <name>kv::translate</name>
    <message>
        <source>no complete reply within %1 s</source>
        <translation>%1 秒内未收到完整回复</translation>
    </message>
</context>
</TS>
