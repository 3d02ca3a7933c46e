/*
 * Maps the display name of a cleanup category to a paragraph that tells the user what the files
 * are and what removing them costs. The texts sit in a constant table, grouped so that several
 * names can share one, and at compile time that table is flattened into an index sorted by key
 * length. A lookup finds the keys of the right length by binary search and then compares them in
 * full. One category can take its wording from the platform's texts instead, which is checked
 * before the index. The counting and listing functions draw on the same table, so they follow when
 * a group is added.
 */
#include "scan/explanations.h"

#include <algorithm>
#include <array>
#include <cstddef>

#include "platform/platform.h"

namespace explanations {

namespace {

// One text and the display names that share it.
struct Group {
  // Aggregate initialisation fills the places a group does not name with null, so {{"User
  // Caches"}} gives one key and seven nulls, and the loops over the table must test each place
  // before using it. Eight is the widest group in use: the browser recovery dumps fill every
  // place. A ninth name there does not compile until this bound is raised, and raising it needs no
  // other change, since the loops take the size from the array itself.
  const char* keys[8];  // unused places stay null
  std::string_view text;
};

// The order of groups has no effect on lookups, as the index is sorted afterwards; it shows only
// in the order in which all_keys lists the names. A key must stand in just one group, because
// nothing here checks for repeats and the sort does not fix which of two equal keys comes first.
// Each key has to match the category's display name byte for byte, so renaming a category means
// renaming it here too. Adjacent literals are joined with nothing between them, so the space at a
// line break has to be written at the end of one piece or the start of the next.
constexpr Group kGroups[] = {
    // System folders and the Trash
    {{"User Caches"},
     "Temporary files apps keep so they open faster. Safe to remove — apps rebuild their caches "
     "automatically; first launches may be slightly slower."},
    {{"Other Cache Folders"},
     "Folders in your cache folder that Tolva does not know as caches: it cannot tell which program made "
     "them, and some programs keep data here that nothing brings back. Not selected for you — remove only "
     "those you know are caches."},
    {{"User Logs"},
     "Diagnostic logs written by your apps. Safe to remove — they only help with troubleshooting and are "
     "recreated as apps run."},
    {{"System Logs"},
     "Diagnostic logs written by macOS and background services. Safe to remove — new logs are written "
     "automatically."},
    {{"User Trash"},
     "Files you've already deleted, waiting in the Trash. Removing them frees the space permanently — make"
     " sure nothing here still matters."},
    // Report-only findings
    {{"Photos Media Analysis Cache"},
     "Space macOS uses to analyse your photo library (faces, scenes, search). Tolva will not delete it. "
     "Quit Photos and leave your Mac on; macOS shrinks this cache over time."},
    {{"Oversized Editor History"},
     "This editor's chat and workspace history database has grown very large, which can make it slow or "
     "unresponsive. Tolva will not delete it, because it holds your history. To shrink it, run the "
     "editor's clear-history command, or delete old chats inside the editor."},
    // Uninstalled app data
    {{"Uninstalled App Data", "Uninstalled App Data (Local)", "Uninstalled App Data (Roaming)"},
     "Settings and data left behind by apps that appear to be uninstalled. Review each item — only remove "
     "entries for apps you no longer use."},
    {{"Uninstalled App Caches"},
     "Cache folders left behind by apps that appear to be uninstalled. Safe to remove once you confirm the"
     " app is gone."},
    {{"Uninstalled App Containers"},
     "Sandboxed data containers left behind by apps that appear to be uninstalled. Review each item before"
     " removing."},
    {{"Uninstalled App Storage"},
     "Web storage left behind by apps that appear to be uninstalled. Safe to remove once you confirm the "
     "app is gone."},
    {{"Uninstalled App Saved State"},
     "Window-state snapshots left behind by apps that appear to be uninstalled. Safe to remove."},
    {{"Uninstalled App Logs"},
     "Log files left behind by apps that appear to be uninstalled. Safe to remove."},
    // Caches of tools that are gone
    {{"Orphaned Windsurf Data"},
     "Data Windsurf keeps in your home folder, but the `windsurf` command was not found on the search "
     "path. Besides indexes it holds your Cascade conversations, memories, global rules and settings, "
     "which nothing brings back — review before removing."},
    {{"Orphaned Gradle Cache"},
     "Gradle's downloaded dependencies, but the `gradle` command was not found on the search path. A "
     "project that builds with its own wrapper (`gradlew`) still uses them: its next build downloads "
     "them again, the wrapper's Gradle included."},
    {{"Orphaned Go Module Cache"},
     "Downloaded Go modules, but the `go` command was not found on the search path. If Go is still "
     "used here, its next build downloads the modules again; your source code is not touched."},
    {{"Orphaned Maven Repository"},
     "Java dependencies Maven downloaded, but the `mvn` command was not found on the search path. "
     "Downloads come back with the next build; artifacts you installed yourself (`mvn install`) or "
     "added by hand do not — review before removing."},
    {{"Orphaned Conda Packages"},
     "Cached conda packages, but the `conda` command was not found on the search path. Safe to remove "
     "— if conda is still used here, it downloads the packages again when it needs them."},
    {{"Orphaned Ollama Models"},
     "AI models Ollama downloaded, but the `ollama` command was not found on the search path. "
     "Downloaded models can be pulled again, often many GB; models you made yourself with `ollama "
     "create` exist only here."},
    {{"Orphaned Editor Workspaces"},
     "Settings and chat history your editor kept for project folders that no longer exist on this "
     "computer. Only that project's history is lost. Folders on drives that are not plugged in are left "
     "alone."},
    // Developer caches
    {{"Xcode Derived Data"},
     "Intermediate build files and indexes Xcode keeps for your projects. Safe to remove — Xcode rebuilds "
     "them on the next build, which will be slower; your projects and source code are not touched."},
    {{"Xcode iOS Device Support"},
     "Debug symbols Xcode copied from each iPhone or iPad you connected, one folder per iOS version. Safe "
     "to remove — Xcode copies them again the next time you connect that device, which takes a few "
     "minutes."},
    {{"iOS Simulator Caches"},
     "Caches the iOS Simulator keeps to start devices faster. Safe to remove — they are rebuilt as "
     "simulators run; your simulators and their apps are not touched."},
    {{"CocoaPods Cache"},
     "Copies of CocoaPods libraries downloaded for your iOS and macOS projects. Safe to remove — `pod "
     "install` downloads them again when needed; your projects are not touched."},
    {{"Homebrew Cache"},
     "Downloaded installers Homebrew keeps after installing or upgrading packages. Safe to remove — your "
     "installed packages keep working; Homebrew downloads again only what it needs."},
    {{"npm Cache"},
     "Packages npm downloaded for your JavaScript projects. Safe to remove — npm downloads them again on "
     "the next install, which may be slower; your projects are not touched."},
    {{"Yarn Cache"},
     "Packages Yarn downloaded for your JavaScript projects. Safe to remove — Yarn downloads them again on"
     " the next install, which may be slower; your projects are not touched."},
    {{"pnpm Store"},
     "The shared store pnpm links packages from into your projects. Safe to remove, but every project must"
     " run `pnpm install` again before it works — the packages are downloaded again."},
    {{"Gradle Caches"},
     "Dependencies and build caches Gradle downloaded for your Java, Kotlin and Android projects. Safe to "
     "remove — the next build downloads them again and takes longer; your projects are not touched."},
    {{"Go Module Cache"},
     "Go modules downloaded for your projects. Safe to remove — `go build` re-downloads what it needs; "
     "your source code is not touched. (Go marks these read-only, so removal may need elevated "
     "permissions.)"},
    {{"Maven Repository"},
     "Java libraries Maven downloaded for your projects. Safe to remove — the next build downloads them "
     "again, which can take a while; your source code is not touched."},
    {{"Puppeteer Browsers"},
     "Browser builds Puppeteer downloaded to run automated tests. Safe to remove — they are downloaded "
     "again the next time a project installs Puppeteer; your tests are not touched."},
    {{"Playwright Browsers"},
     "Browser builds Playwright downloaded to run automated tests. Safe to remove — run `playwright "
     "install` to get them back; your tests are not touched."},
    {{"Electron Cache", "Electron Builder Cache"},
     "Electron runtimes and build tools downloaded while building Electron apps. Safe to remove — they are"
     " downloaded again on the next build; your projects are not touched."},
    {{"Dart & Flutter Pub Cache"},
     "Packages the Dart and Flutter tools downloaded for your projects. Safe to remove — run `flutter pub "
     "get` or `dart pub get` to download them again; your projects are not touched."},
    {{"pre-commit Environments"},
     "Tool environments pre-commit set up to run your repositories' hooks. Safe to remove — pre-commit "
     "recreates them the next time a hook runs; your repositories are not touched."},
    {{"Android Emulator Images"},
     "Virtual device images for the Android emulator. Each one is a full virtual phone, including any apps"
     " and data you set up inside it — that state is lost. The devices themselves can be recreated in "
     "Android Studio."},
    {{"Android SDK System Images"},
     "Android system images the SDK downloaded to create emulator devices, often several GB each. Safe to "
     "remove ones you no longer use — Android Studio's SDK Manager downloads them again if needed."},
    {{"Xcode Archives"},
     "Archived builds of your apps, each containing the debug symbols needed to read crash reports from "
     "released versions. Safe to remove only if you no longer need to symbolicate crashes for those "
     "builds."},
    {{"Orphaned iOS Simulators"},
     "Simulator device bundles left behind by Xcode, which is no longer installed on this Mac. Safe to "
     "remove — without Xcode these can never be launched, so nothing can use them."},
    // AI models and package caches
    {{"Hugging Face Hub Cache"},
     "AI models and datasets downloaded from Hugging Face. Safe to delete, but large models take time and "
     "bandwidth to re-download. Keep them if you use them regularly."},
    {{"Ollama Models"},
     "AI models you downloaded with Ollama. Safe to delete, but each model must be pulled again before you"
     " can use it, which takes time and bandwidth. Keep the ones you use."},
    {{"Pip Cache", "Pip Cache (Unix)", "Pip Cache (macOS)"},
     "Python packages pip downloaded while installing. Safe to remove — pip downloads them again when "
     "needed; your installed packages and environments are not touched."},
    {{"uv Cache"},
     "Python packages the uv tool downloaded and built. Safe to remove — uv downloads them again when "
     "needed; your projects and environments keep working."},
    {{"Anaconda Cache", "Miniconda Cache", "Conda Package Cache"},
     "Package archives conda downloaded while installing environments. Safe to remove — conda downloads "
     "them again when needed; your existing environments are not touched."},
    {{"Cargo Registry Src", "Cargo Registry Cache"},
     "Rust crates Cargo downloaded from crates.io, as archives and unpacked sources. Safe to remove — "
     "Cargo downloads them again on the next build; your projects are not touched."},
    {{"Cargo Git Cache"},
     "Git dependencies Cargo checked out for your Rust projects. Safe to remove — Cargo fetches them again"
     " on the next build; your projects are not touched."},
    {{"PyTorch Hub Models"},
     "Models and weights downloaded through PyTorch Hub. Safe to delete, but large models take time and "
     "bandwidth to download again. Keep them if you use them regularly."},
    {{"Whisper Models"},
     "Speech-recognition models downloaded by Whisper. Safe to delete — Whisper downloads a model again "
     "the next time you use it, which takes time and bandwidth."},
    {{"Draw Things Models"},
     "Image-generation models you downloaded in Draw Things. Safe to delete, but each model must be "
     "downloaded again inside the app before you can use it."},
    {{"Jan Models"},
     "AI models you downloaded in the Jan app. Safe to delete, but each model must be downloaded again "
     "inside Jan before you can use it. Your chats are not touched."},
    // Editors
    {{"Cursor"},
     "Cursor's regenerable caches (code, GPU, and extension caches). Safe to remove — your settings, "
     "extensions, and projects are not touched."},
    {{"Code"},
     "Visual Studio Code's regenerable caches (code, GPU, and extension caches). Safe to remove — your "
     "settings, extensions, and projects are not touched."},
    {{"Code - Insiders"},
     "Visual Studio Code Insiders' regenerable caches (code, GPU, and extension caches). Safe to remove — "
     "your settings, extensions, and projects are not touched."},
    {{"VSCodium"},
     "VSCodium's regenerable caches (code, GPU, and extension caches). Safe to remove — your settings, "
     "extensions, and projects are not touched."},
    {{"Windsurf"},
     "Windsurf's regenerable caches (code, GPU, and extension caches). Safe to remove — your settings, "
     "extensions, and projects are not touched."},
    {{"Antigravity", "Antigravity IDE"},
     "Antigravity's regenerable caches (code, GPU, and extension caches). Safe to remove — your settings, "
     "extensions, and projects are not touched."},
    {{"Trae", "Trae CN"},
     "Trae's regenerable caches (code, GPU, and extension caches). Safe to remove — your settings, "
     "extensions, and projects are not touched."},
    {{"Kiro"},
     "Kiro's regenerable caches (code, GPU, and extension caches). Safe to remove — your settings, "
     "extensions, and projects are not touched."},
    {{"Sublime Text"},
     "Sublime Text's regenerable caches and logs. Safe to remove — they are rebuilt as you work; your "
     "settings, packages, and projects are not touched."},
    {{"JetBrains IDE Caches"},
     "Indexes and caches of JetBrains IDEs such as IntelliJ IDEA, PyCharm and WebStorm. Safe to remove — "
     "the IDE re-indexes your projects on next launch, which takes a while; settings and local history are "
     "not touched."},
    {{"Zed Editor Cache"},
     "Caches the Zed editor keeps, such as downloaded language servers. Safe to remove — Zed rebuilds or "
     "downloads them again; your settings and projects are not touched."},
    {{"Visual Studio for Mac"},
     "Caches left by Visual Studio for Mac. Safe to remove — they are rebuilt if you open the app again; "
     "your solutions and settings are not touched."},
    // AI desktop apps and agents
    {{"Claude Desktop"},
     "The Claude desktop app's regenerable caches (code, GPU, and web caches). Safe to remove — your "
     "conversations and account stay in your Claude account."},
    {{"ChatGPT Desktop", "ChatGPT Helper Cache"},
     "Caches of the ChatGPT desktop app. Safe to remove — the app rebuilds them as it runs; your "
     "conversations and account are not touched."},
    {{"ChatGPT Atlas"},
     "The ChatGPT Atlas browser's regenerable caches (code, GPU, and web caches). Safe to remove — your "
     "history, sign-ins and settings are not touched."},
    {{"Perplexity Comet"},
     "The Comet browser's regenerable caches (code, GPU, and web caches). Safe to remove — your history, "
     "sign-ins and settings are not touched."},
    {{"DevGPT"},
     "DevGPT's regenerable caches (code, GPU, and web caches). Safe to remove — the app rebuilds them as "
     "it runs; your settings and account are not touched."},
    {{"CodeRabbit"},
     "The CodeRabbit app's regenerable caches (code, GPU, and web caches). Safe to remove — the app "
     "rebuilds them as it runs; your settings and account are not touched."},
    {{"Wispr Flow"},
     "Wispr Flow's regenerable caches (code, GPU, and web caches). Safe to remove — the app rebuilds them "
     "as it runs; your dictionary, settings and account are not touched."},
    {{"Kimi Desktop"},
     "The Kimi desktop app's regenerable caches (code, GPU, and web caches). Safe to remove — your "
     "conversations and account are not touched."},
    {{"Warp Terminal", "Warp Terminal Cache"},
     "Caches of the Warp terminal. Safe to remove — Warp rebuilds them as it runs; your settings, "
     "workflows and history are not touched."},
    {{"Microsoft Copilot"},
     "The Microsoft Copilot app's regenerable caches (code, GPU, and web caches). Safe to remove — your "
     "conversations and account are not touched."},
    {{"LM Studio"},
     "Caches of the LM Studio app. Safe to remove — the app rebuilds them as it runs; your downloaded "
     "models and chats are not touched."},
    {{"Ollama App Cache"},
     "Caches of the Ollama desktop app. Safe to remove — the app rebuilds them as it runs; your downloaded"
     " models are not touched."},
    {{"Claude Code Debug Logs"},
     "Debug logs Claude Code writes during its sessions. Safe to remove — they only help with "
     "troubleshooting; your sessions, settings and projects are not touched."},
    {{"Claude Code Telemetry Queue"},
     "Usage reports Claude Code queued for sending. Safe to remove — unsent reports are simply dropped; "
     "your sessions, settings and projects are not touched."},
    {{"Codex Cache"},
     "Caches the Codex command-line tool keeps. Safe to remove — Codex rebuilds them as it runs; your "
     "sessions, settings and projects are not touched."},
    {{"Antigravity Backup Recordings", "Antigravity Browser Recordings"},
     "Screen recordings Antigravity's agent made while it drove the browser for you. Review before "
     "removing — once removed you can no longer replay what the agent did; your projects are not touched."},
    // Creative apps
    {{"Adobe Media Cache"},
     "Media cache files Adobe video and audio apps create for faster playback and previews. Safe to remove"
     " — they are rebuilt when you open your projects; your projects and media are not touched."},
    {{"Adobe Diagnostic Logs"},
     "Diagnostic logs written by Adobe apps and their background services. Safe to remove — they only help"
     " with troubleshooting and are recreated as the apps run."},
    {{"Adobe Camera Raw Cache"},
     "Preview data Camera Raw and Lightroom keep for raw photos. Safe to remove — previews are rebuilt "
     "when you open the photos again; your photos and edits are not touched."},
    {{"Autodesk CER Cache"},
     "Crash reports and web caches left by Autodesk apps. Safe to remove — they are recreated as the apps "
     "run; your designs and settings are not touched."},
    {{"Affinity Photo Cache", "Affinity Photo 2 Cache", "Affinity Designer Cache", "Affinity Publisher Cache",
      "Affinity Designer 2 Cache", "Affinity Publisher 2 Cache"},
     "Caches of Affinity apps, such as previews and fonts. Safe to remove — the app rebuilds them as you "
     "work; your documents and settings are not touched."},
    // Browsers and everyday apps
    {{"Arc Recovery Dumps", "Edge Recovery Dumps", "Brave Recovery Dumps", "Opera Recovery Dumps",
      "Chrome Recovery Dumps", "Vivaldi Recovery Dumps", "Chromium Recovery Dumps", "Chrome Canary Recovery Dumps"},
     "Data the browser could not recover after a crash or forced quit, set aside in `lost` folders. The "
     "browser rebuilt these databases without it, so this may be the last copy of what it dropped, such as "
     "an extension's saved data — review before removing."},
    {{"Google Chrome"},
     "Google Chrome's regenerable caches (code, GPU, shader, and service-worker caches). Safe to remove — "
     "your bookmarks, passwords, history and sign-ins are not touched."},
    {{"Google Chrome Canary"},
     "Chrome Canary's regenerable caches (code, GPU, shader, and service-worker caches). Safe to remove — "
     "your bookmarks, passwords, history and sign-ins are not touched."},
    {{"Chromium"},
     "Chromium's regenerable caches (code, GPU, shader, and service-worker caches). Safe to remove — your "
     "bookmarks, passwords, history and sign-ins are not touched."},
    {{"Microsoft Edge"},
     "Microsoft Edge's regenerable caches (code, GPU, shader, and service-worker caches). Safe to remove —"
     " your favorites, passwords, history and sign-ins are not touched."},
    {{"Brave Browser"},
     "Brave's regenerable caches (code, GPU, shader, and service-worker caches). Safe to remove — your "
     "bookmarks, passwords, history and sign-ins are not touched."},
    {{"Opera"},
     "Opera's regenerable caches (code, GPU, shader, and service-worker caches). Safe to remove — your "
     "bookmarks, passwords, history and sign-ins are not touched."},
    {{"Vivaldi"},
     "Vivaldi's regenerable caches (code, GPU, shader, and service-worker caches). Safe to remove — your "
     "bookmarks, passwords, history and sign-ins are not touched."},
    {{"Arc Browser"},
     "Arc's regenerable caches (code, GPU, shader, and service-worker caches). Safe to remove — your "
     "spaces, passwords, history and sign-ins are not touched."},
    {{"Slack"},
     "Slack's regenerable caches (code, GPU, and web caches) and logs. Safe to remove — Slack downloads "
     "what it needs again; your messages and workspaces stay on Slack's servers."},
    {{"Discord"},
     "Discord's regenerable caches (code, GPU, and web caches). Safe to remove — Discord downloads what it"
     " needs again; your messages and servers are not touched."},
    {{"Spotify Cache", "Spotify Storage", "Spotify Persistent Cache"},
     "Music and artwork Spotify stored for faster playback. Safe to remove — Spotify streams it again when"
     " needed; downloaded playlists may need to be downloaded again."},
    {{"Zoom", "Zoom Cache"},
     "Caches of the Zoom app. Safe to remove — Zoom rebuilds them as it runs; your meetings, recordings "
     "and account are not touched."},
    {{"Microsoft Teams"},
     "Microsoft Teams' regenerable caches (code, GPU, and web caches) and logs. Safe to remove — Teams "
     "downloads what it needs again; your chats and files stay in your account."},
    {{"OneDrive Logs", "OneDrive Cache"},
     "Caches and logs of the OneDrive app. Safe to remove — OneDrive rebuilds them as it runs; your synced"
     " files are not touched."},
    {{"Dropbox Cache"},
     "Files the Dropbox updater downloaded to update the app. Safe to remove — it downloads what it needs "
     "again; your Dropbox files are not touched."},
    {{"Google Updater Cache"},
     "Update packages Google's updater downloaded for Chrome and other Google apps. Safe to remove — the "
     "updater downloads them again when needed; your apps are not touched."},
    {{"Mail Downloads", "Mail Downloads (Legacy)"},
     "Copies of attachments Apple Mail saved when you opened or previewed them. Most stay in your email, "
     "but a file you edited here, or whose message is gone from the server, exists nowhere else — review "
     "before removing."},
    // Virtual machines and containers
    {{"Claude Sandbox VM"},
     "The virtual machine the Claude desktop app uses to run code in a sandbox. Safe to remove — the app "
     "downloads it again when it needs it; your conversations are not touched."},
    {{"Docker Desktop Disk Image"},
     "Docker's virtual disk, holding every image, container, and volume you've built or pulled. Removing "
     "it is a full Docker reset: images are re-pulled and rebuilt, and any data in unbacked-up volumes is "
     "lost."},
    {{"OrbStack Data"},
     "OrbStack's data: its Linux machines, Docker images, containers and volumes. Removing it is a full "
     "OrbStack reset — anything you stored inside its machines or volumes is lost."},
    {{"UTM Virtual Machines"},
     "Virtual machines you created in UTM, each a full computer with its own disk. Removing one deletes "
     "that machine and everything stored inside it. Review each before removing."},
    {{"Parallels Virtual Machines"},
     "Virtual machines you created in Parallels Desktop, each a full computer with its own disk. Removing "
     "one deletes that machine and everything inside it. Review each before removing."},
    {{"Colima VMs"},
     "The virtual machines Colima runs Docker and containers in. Removing them resets Colima — images and "
     "containers are pulled and rebuilt, and data in their volumes is lost."},
    {{"Lima VMs"},
     "Linux virtual machines created with Lima, each with its own disk. Removing one deletes that machine "
     "and everything stored inside it. Review each before removing."},
    {{"Podman Machines"},
     "The virtual machines Podman runs containers in. Removing them resets Podman — images and containers "
     "are pulled and rebuilt, and data in their volumes is lost."},
    {{"Rancher Desktop VM"},
     "The virtual machine Rancher Desktop runs Kubernetes and containers in. Removing it resets Rancher "
     "Desktop — images are pulled again, and data in its volumes is lost."},
    {{"Vagrant Boxes"},
     "Base images Vagrant downloaded to create virtual machines. Safe to remove boxes you no longer use — "
     "Vagrant downloads a box again when a project needs it; existing machines are not touched."},
    {{"VirtualBox VMs"},
     "Virtual machines you created in VirtualBox, each a full computer with its own disk. Removing one "
     "deletes that machine and everything inside it. Review each before removing."},
    {{"VMware Fusion VMs"},
     "Virtual machines you created in VMware Fusion, each a full computer with its own disk. Removing one "
     "deletes that machine and everything inside it. Review each before removing."},
    // Simulators, devices and Docker
    {{"Unavailable Simulators"},
     "Simulators whose iOS version is no longer installed, so Xcode can't start them. Safe to remove. Your"
     " working simulators are not touched."},
    {{"Simulator Runtimes"},
     "Downloaded simulator versions of iOS, watchOS, tvOS and visionOS, several GB each. Safe to remove "
     "ones you no longer test on. Xcode downloads a runtime again from Settings > Components if you need "
     "it."},
    {{"iPhone & iPad Backups"},
     "Backups Finder made of your iPhone or iPad, often several GB each. The newest backup of each device "
     "is marked so you can keep it. Older ones are usually safe to remove if that device is backed up "
     "somewhere newer, such as iCloud. Removed backups go to the Trash."},
    {{"iOS Update Files"},
     "iOS and iPadOS installer files Finder downloaded to update a device. Safe to remove once the device "
     "is updated. Finder downloads a new one the next time an update needs it."},
    {{"macOS Installers"},
     "Full macOS installer apps, usually 12 GB or more. Safe to remove unless you plan to install that "
     "macOS version on this or another Mac. You can download it again from the App Store. Removed "
     "installers go to the Trash."},
    {{"Docker Build Cache"},
     "Layers Docker saved from earlier image builds to make rebuilds faster. Safe to remove. Your images, "
     "containers and volumes are kept; the next build of each image is slower. On Windows the space stays "
     "inside Docker's virtual disk until that disk is compacted."},
    {{"Unused Docker Images"},
     "Untagged images left behind when you rebuilt an image under the same name. Nothing uses them. Safe "
     "to remove; tagged images, containers and volumes are kept."},
    // Keys of categories that no scan step produces
    {{"Recycle Bin"},
     "Files you've already deleted, waiting in the Recycle Bin. Removing them frees the space permanently "
     "— make sure nothing here still matters."},
    {{"Uninstalled Store App Data"},
     "Data left behind by Store apps that appear to be uninstalled. Review each item — only remove entries"
     " for apps you no longer use."},
    {{"NuGet Packages"},
     "Packages NuGet downloaded for your .NET projects. Safe to remove — the next restore downloads them "
     "again, which may be slower; your projects are not touched."},
    {{"NuGet HTTP Cache"},
     "Package listings and downloads NuGet cached from package feeds. Safe to remove — NuGet fetches them "
     "again when needed; your projects are not touched."},
    {{"Deno Cache"},
     "Modules and compiled code Deno cached for your scripts. Safe to remove — Deno downloads and compiles"
     " them again on the next run; your code is not touched."},
    {{"Go Build Cache"},
     "Compiled packages Go keeps to speed up builds and tests. Safe to remove — the next build compiles "
     "them again and is slower; your source code is not touched."},
    {{"Crash Dumps"},
     "Memory dumps written when apps crashed. Safe to remove — they only help developers investigate "
     "crashes; your apps and data are not touched."},
    {{"Windows Temp"},
     "Temporary files Windows and installers left in the system temporary folder. Safe to remove — files "
     "still in use are skipped; apps recreate what they need."},
    {{"User Temp"},
     "Temporary files apps left in your temporary folder. Safe to remove — files still in use are skipped;"
     " apps recreate what they need."},
    {{"Internet Cache"},
     "Web pages and images cached by the system's web components. Safe to remove — they are downloaded "
     "again as needed; your bookmarks and passwords are not touched."},
    {{"Thumbnail & Icon Cache"},
     "Small preview images and icons the system keeps to show folders faster. Safe to remove — they are "
     "rebuilt automatically; folders may open a little slower at first."},
    {{"Windows Error Reports"},
     "Reports Windows collected about app and system crashes. Safe to remove — they only help with "
     "troubleshooting; your apps and files are not touched."},
    {{"Windows Update Cache"},
     "Update files Windows downloaded and already installed. Safe to remove — installed updates are kept; "
     "Windows downloads again only what it still needs."},
    {{"Delivery Optimization Cache"},
     "Update files Windows kept to share with other computers. Safe to remove — updates already installed "
     "are not affected; Windows downloads again only what it needs."},
};

// One row of the flattened index: a group with three names, such as the pip caches, becomes three
// rows that point at the same text. Both members are views, so a row owns nothing and copies no
// characters. That is sound here because the rows of the index view string literals, which live as
// long as the program, and it keeps the swaps done by the sort cheap.
struct Entry {
  // The length is worked out when the view is made from the literal, which for the index happens
  // at compile time. Sorting and searching by size() therefore never walk the characters. The
  // length is in bytes, as is that of the name looked up, so the two can be compared directly.
  std::string_view key;
  // Has to view a whole literal, never a part cut out of one: text_for hands out the bare pointer,
  // and its callers find the end of the text only by the terminating NUL.
  std::string_view text;
};

// Finds the size of the index before the index exists, since the length of a std::array is part of
// its type. It must count exactly the places that build_index copies, so both walk the table in
// the same way with the same null test. If this counted too few, build_index would write past its
// array and compilation would stop; if it counted too many, rows with empty keys would be left
// over and would be sorted to the front.
constexpr size_t count_keys() {
  size_t n = 0;
  // Adds 1 for each place in use and 0 for each null. The Zoom group, with "Zoom" and "Zoom
  // Cache", adds 2 for its eight places, and the Affinity group adds 6. The test is for null
  // alone, so a place holding an empty string would count as a key.
  for (const Group& g : kGroups)
    for (const char* k : g.keys) n += k != nullptr ? 1 : 0;
  return n;
}

// Being constexpr, this can serve as a template argument in the type of the index and is worked
// out again whenever the table is edited, so there is no number to keep in step by hand. key_count
// reports this same value.
constexpr size_t kKeyCount = count_keys();

// Every key with its text, ordered by key length so a lookup compares only
// against the keys of the name's own length.
constexpr std::array<Entry, kKeyCount> build_index() {
  // The braces give every row empty views to begin with, so the array is fully initialised before
  // the loop overwrites it. After the loop no such row is left, because the number of keys copied
  // equals the array's length.
  std::array<Entry, kKeyCount> out{};
  // Runs across all groups and is not reset for each one, so the rows are packed without gaps even
  // though most places in the table are null. It ends at kKeyCount.
  size_t i = 0;
  // Repeats the shared text view for each key of a group. For the Electron group this writes two
  // rows, "Electron Cache" and "Electron Builder Cache", whose texts have the same data pointer.
  // Once flattened, a row no longer tells which group it came from, so anything that needs the
  // grouping has to read kGroups.
  for (const Group& g : kGroups)
    for (const char* k : g.keys)
      if (k != nullptr) out[i++] = {k, g.text};
  // Compares sizes only, and text_for must search with the same ordering, or its binary search
  // would run over data that is not sorted the way it expects. std::sort is not stable, so the
  // order among keys of equal length is unspecified; the lookup does not depend on it, because it
  // tries every key of that length. Running std::sort in a constant expression needs C++20.
  std::sort(out.begin(), out.end(), [](const Entry& a, const Entry& b) { return a.key.size() < b.key.size(); });
  return out;
}

// Declared constexpr so that the whole build, sort included, happens in the compiler. Nothing has
// to run at start-up, which means a lookup made while another file's static objects are being
// constructed already finds the index complete. It is never written afterwards, so several threads
// can search it without a lock.
constexpr std::array<Entry, kKeyCount> kIndex = build_index();

}  // namespace

// Returns the table's wording for a name, or null when no key equals it. The match is exact:
// "slack" or "Slack " does not find "Slack". The pointer leads to a string literal, so the caller
// must not free it and may keep it for as long as the program runs. The platform's own wording for
// Go modules is not considered here; a caller that wants it has to use for_category.
const char* text_for(std::string_view name) {
  // The name is wrapped in an Entry with an empty text only because the comparator takes two
  // entries; the text is never looked at. The result is the run of keys as long as the name. The
  // four shortest keys have 4 bytes and the next two, "Opera" and "Slack", have 5, so looking up
  // "Slack" gives lo = 4 and hi = 6 as offsets from the start. For a length that no key has, an
  // empty name included, lo equals hi.
  auto [lo, hi] = std::equal_range(kIndex.begin(), kIndex.end(), Entry{name, {}},
                                   [](const Entry& a, const Entry& b) { return a.key.size() < b.key.size(); });
  // Equal length does not mean an equal key, so each candidate is compared in full. For "Code" the
  // candidates are "Code", "Kiro", "Trae" and "Zoom", in an order the sort leaves open, and the
  // loop stops at the match. An unknown name of 4 bytes costs four comparisons, and a name whose
  // length no key has costs none.
  for (auto it = lo; it != hi; ++it)
    if (it->key == name) return it->text.data();  // texts are string literals, so NUL-terminated
  // Reached both when no key has the name's length and when those that do all differ from it. Null
  // is an ordinary answer, not an error, and must be tested for before a string is built from it,
  // as for_category does.
  return nullptr;
}

// Gives the caller a string of its own, so the result does not depend on the lifetime of the
// platform's texts or of the table. The platform wording has to be tried first: "Go Module Cache"
// is also a key in the table, and asking the table first would always find that entry and never
// reach the override. When the platform's text is empty, the table's entry is the fallback, so it
// has to stay. "Orphaned Go Module Cache" is a different name and takes its text from the table on
// every system.
std::optional<std::string> for_category(std::string_view name) {
  // What removing Go's read-only tree takes differs by system.
  if (name == "Go Module Cache" && !platform::texts().go_module_cache_explanation.empty())
    return platform::texts().go_module_cache_explanation;
  // The pointer is tested before the conversion because building a std::string from null is
  // undefined. The conversion reads up to the terminating NUL, which is why the table's texts must
  // end in one.
  if (const char* t = text_for(name)) return std::string(t);
  // An empty optional says that the name has no explanation, which a caller can tell apart from a
  // text. A category added elsewhere under a name that is missing from the table ends up here,
  // without any message.
  return std::nullopt;
}

// Counts names, not texts: a group with three names adds 3 here and 1 to text_count. Every group
// has at least one name, so this is never smaller than text_count. It also equals the size of the
// list from all_keys, since both skip the null places.
size_t key_count() { return kKeyCount; }

// Takes the number of groups from the array's type, without a loop. Texts are not compared with
// one another, so two groups with the same wording would count as two. The platform's own Go
// wording is not part of the table and does not change this number.
size_t text_count() { return std::size(kGroups); }

// Lists the names in table order, group by group, and not in the length order of the index. For
// the Spotify group that means "Spotify Cache", "Spotify Storage" and "Spotify Persistent Cache",
// one after the other. Names are neither sorted nor checked for repeats, so a key written twice in
// the table would appear twice here, which lets a caller detect it.
std::vector<std::string_view> all_keys() {
  // The vector belongs to the caller, but its elements view the table's literals. They stay valid
  // after the vector is gone, so a caller may keep single names without copying them.
  std::vector<std::string_view> out;
  // Reads kGroups and not kIndex because the index has lost the table's order. The null test is
  // needed here as well: making a string_view from a null pointer is undefined, and most groups
  // leave most of their places null.
  for (const Group& g : kGroups)
    for (const char* k : g.keys)
      if (k != nullptr) out.push_back(k);
  return out;
}

}  // namespace explanations
