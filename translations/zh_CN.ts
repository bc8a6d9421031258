<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="zh_CN">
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
        <source>This desktop shows no tray icons. Korvane keeps running: use its hotkeys, or &quot;korvane snip&quot; in a terminal.</source>
        <translation>此桌面不显示托盘图标。Korvane 仍在运行：请使用快捷键，或在终端中运行“korvane snip”。</translation>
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
    <name>kv::SnipperWindow</name>
    <message>
        <source>Discard the current annotations and start a new selection?</source>
        <translation>放弃当前的标注并重新选择区域吗？</translation>
    </message>
    <message>
        <source>Discard this snip?</source>
        <translation>放弃这张截图吗？</translation>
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
</TS>
