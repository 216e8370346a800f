// Every sentence the package installer shows the user, in one place for review.
// Texts that end in a result code are the fixed part of a coded message
// (coded_message.hpp adds "（0x…）。"). Tests compare against the literal
// texts, not against these names.
#pragma once

namespace zt::msg {

// The metadata file beside the executable.
inline constexpr const char* kMetadataUninspectable = "无法检查 ZT 安装组件，请检查 ZT 所在文件夹的权限。";
inline constexpr const char* kMetadataUnreadable = "无法读取 ZT 安装组件，请重新安装 ZT。";
inline constexpr const char* kMetadataMismatch =
    "ZT 安装组件不匹配，请重新安装 ZT，或将独立 EXE 放入空文件夹后重试。";
inline constexpr const char* kMetadataNotCreated = "无法准备 ZT 安装组件，请将独立 EXE 移到可写文件夹，或重新安装 ZT。";
inline constexpr const char* kMetadataNotWritten = "无法保存 ZT 安装组件，请检查可用空间。";
inline constexpr const char* kMetadataNotRenamed = "无法准备 ZT 安装组件，请检查 ZT 所在文件夹的权限。";

// Reaching the package manager (coded).
inline constexpr const char* kRuntimeNotInitialized = "无法初始化安装服务";
inline constexpr const char* kActivationFailed = "无法连接 Windows 安装服务，请在微软商店更新“应用安装程序”后重试";
inline constexpr const char* kInterfaceUnavailable = "无法读取 Windows 安装接口";

// Catalogs and lookup.
inline constexpr const char* kSourceStatusUnreadable = "无法读取安装源状态";  // coded
inline constexpr const char* kSourceUnreadable = "无法读取安装源，请检查网络后重试";  // coded
inline constexpr const char* kSourceTimedOut = "连接安装源超时，请检查网络后重试。";
inline constexpr const char* kSourceNotOpened = "无法打开安装源";  // coded
inline constexpr const char* kSourceUnavailable = "安装源暂不可用，请检查网络和 Windows 应用安装程序。";
inline constexpr const char* kCatalogUnreadable = "无法读取安装目录";  // coded
inline constexpr const char* kFilterFieldNotSet = "无法设置软件匹配条件";  // coded
inline constexpr const char* kFilterOptionNotSet = "无法设置精确匹配";  // coded
inline constexpr const char* kFilterValueNotSet = "无法设置软件标识";  // coded
inline constexpr const char* kFiltersUnreadable = "无法读取匹配选项";  // coded
inline constexpr const char* kFilterNotAppended = "无法设置匹配选项";  // coded
inline constexpr const char* kSearchNotStarted = "无法查找软件";  // coded
inline constexpr const char* kSearchStatusUnreadable = "无法读取搜索状态";  // coded
inline constexpr const char* kSearchFailed = "软件查询失败，请检查安装源后重试。";
inline constexpr const char* kMatchesUnreadable = "无法读取软件查询结果";  // coded
inline constexpr const char* kMatchUnreadable = "无法读取软件记录";  // coded
inline constexpr const char* kAmbiguousMatch = "软件匹配结果不唯一，已停止安装。";
inline constexpr const char* kInstalledCatalogUnavailable = "无法检查已安装软件";  // coded
inline constexpr const char* kSourceNotFound = "找不到软件安装源";  // coded
inline constexpr const char* kSourceAgreementsNotAccepted = "无法确认安装源协议";  // coded

// Installation (coded).
inline constexpr const char* kInstallModeNotSet = "无法设置安装方式";
inline constexpr const char* kInstallScopeNotSet = "无法设置安装范围";
inline constexpr const char* kPackageAgreementsNotAccepted = "无法确认软件协议";
inline constexpr const char* kHashCheckNotSet = "无法启用安装校验";
inline constexpr const char* kForceNotSet = "无法设置安装保护";
inline constexpr const char* kInstallNotStarted = "无法开始安装";
inline constexpr const char* kInstallStatusUnreadable = "无法读取安装状态";
inline constexpr const char* kInstallNotFinished = "安装未完成，请检查网络或安装权限";
inline constexpr const char* kInstallResultUnreadable = "无法读取安装结果";
inline constexpr const char* kRebootStateUnreadable = "无法读取重启状态";

// Installation, around the product's display name.
inline constexpr const char* kInstallTimedOutAfterName = " 安装等待超时，请先检查 Windows 中的安装状态再重试。";
inline constexpr const char* kInstallFailedAfterName = " 安装未完成（0x";
inline constexpr const char* kInstallFailedAfterCode = "），请检查网络或安装权限后重试。";
inline constexpr const char* kRebootRequiredAfterName = " 安装完成，请重启 Windows 后再点击启动GPT。";
inline constexpr const char* kUnconfirmedBeforeName = "尚未确认 ";
inline constexpr const char* kUnconfirmedAfterName = " 安装完成，请稍后重试。";

// Phases of an installation, as the progress ring shows them.
inline constexpr const char* kPhasePreparing = "准备中";
inline constexpr const char* kPhaseDownloading = "下载中";
inline constexpr const char* kPhaseDownloadingAndInstalling = "下载与安装中";
inline constexpr const char* kPhaseInstalling = "安装中";
inline constexpr const char* kPhaseFinishing = "正在完成安装";

// The entry.
inline constexpr const char* kExecutableNotFound = "无法定位 ZT 程序。";
inline constexpr const char* kExecutableFolderNotFound = "无法定位 ZT 文件夹。";
inline constexpr const char* kNotInSourceBeforeName = "安装源中找不到 ";
inline constexpr const char* kNotInSourceAfterName = "，请稍后重试。";

// Linux, which has no Windows Package Manager: the user installs the product.
inline constexpr const char* kCodexMissingOnLinux =
    "未找到 Codex，请先在终端运行“npm install -g @openai/codex”安装后再点击启动GPT。";
inline constexpr const char* kCcSwitchMissingOnLinux =
    "未找到 CC Switch，请从 CC Switch 的 GitHub 发布页下载 Linux 安装包（.deb 或 .rpm；AppImage 请以 cc-switch "
    "为名放入 PATH）安装后再点击启动GPT。";

}  // namespace zt::msg
