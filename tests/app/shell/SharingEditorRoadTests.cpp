// A computer and the editor on one project, through the whole application with sharing on: while
// the project is open, a computer reads it but is refused a copy over it, a rename and a delete,
// so the editor's Done lands under the project's own name; once the editor closed, it is free.
#include "app/filemanager/screen/FileManagerSharing.h"
#include "app/sharing/FileServer.h"
#include "app/sharing/connections/SharingSettings.h"
#include "app/sharing/smb/smb1server.h"
#include "kit/foundation/UserDefaults.h"
#include "tests/app/shell/EditorRoad.h"
#include "tests/support/Files.h"
#include "tests/support/net/ChildProcess.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

class SharingEditorRoad : public test::EditorRoad {
protected:
    void SetUp() override
    {
        EditorRoad::SetUp();
        SharingSettings settings;
        settings.smbPort = 0;
        settings.netbiosNamePort = 0;
        settings.netbiosDatagramPort = 0;
        settings.bindAddress = "127.0.0.1";
        SharingSettings::setCurrent(settings);
        // The launch's controller was made with sharing off: switched off and on, a new one serves.
        auto& defaults = *kit::UserDefaults::standard();
        defaults.setBool("parentMode", false);
        for (const bool on : { false, true }) {
            defaults.setBool("wifiDriveEnabled", on);
            screen().sharingHooks().settingChanged("wifiDriveEnabled");
        }
        ASSERT_TRUE(screen().fileServer() && screen().fileServer()->smbServer());
        screen().fileServer()->allowConnectionToIp("127.0.0.1");
        std::filesystem::create_directories(outbox);
    }
    void TearDown() override { SharingSettings::setCurrent(SharingSettings()); }

    // Runs `commands` in one smbclient session while the application serves it (this computer is let
    // in at once, so none of its connections is held). The output ends with "exit=N".
    std::string smbclient(const std::string& commands)
    {
        std::string output;
        const std::string port = std::to_string(screen().fileServer()->smbServer()->port());
        onAnotherThread([&] {
            test::ChildProcess process("cd '" + outbox.string() + "' && timeout 30 smbclient //127.0.0.1/Quillon -p "
                + port + " -N --option='client min protocol=NT1' --option='client max protocol=NT1' -c '" + commands
                + "' 2>&1; echo \"exit=$?\"");
            output = process.readAll();
        });
        return output;
    }

    // The thumbnail name the catalogue gives the document of the tile titled `title`.
    std::string thumbnailOf(const std::string& title)
    {
        const auto file = tile(title);
        const auto* entry
            = file ? screen().getXMLTree().getFileByKey(static_cast<int>(file->xmlKey()), folderKey()) : nullptr;
        return entry ? entry->attribute("thumbnail") : std::string();
    }

    const std::filesystem::path outbox = app.home() / "outbox";
    const std::filesystem::path documents = app.home() / "Library/Application Support/Documents/Local";
};

TEST_F(SharingEditorRoad, AComputerReadsTheOpenProjectButCannotReplaceRenameOrDeleteItUntilDone)
{
    const std::string path = documents / "Window-example.qlf";
    const std::size_t linesBefore = test::lineSegmentsIn(path);
    const int key = static_cast<int>(tile("Window-example")->xmlKey());
    ASSERT_TRUE(test::writeFile(outbox / "Other.qlf", std::string(2000, 'o')));
    app.host().tap(*tile("Window-example"));
    ASSERT_TRUE(editorShown());
    canvas().setElementMode(1);
    drawLine({ 90, 300 }, { 290, 330 });

    struct Case {
        const char* name;
        const char* commands;
    };
    const Case refused[] = {
        { "a copy over it", "put Other.qlf Window-example.qlf" },
        { "a rename", "rename Window-example.qlf Renamed.qlf" },
        { "a delete", "del Window-example.qlf" },
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.name);
        const std::string output = smbclient(c.commands);
        EXPECT_NE(output.find("NT_STATUS_SHARING_VIOLATION"), std::string::npos) << output;
    }
    const std::string read = smbclient("get Window-example.qlf Back.qlf");
    EXPECT_NE(read.find("exit=0"), std::string::npos) << read;
    EXPECT_EQ(test::readFile(outbox / "Back.qlf"), test::readFile(path));

    app.host().tap(*root().openEditorView()->doneButton());
    ASSERT_TRUE(editorGone());
    // The editor's work is the project, under its own name and entry.
    EXPECT_EQ(test::lineSegmentsIn(path), linesBefore + 1);
    auto& catalogue = screen().getXMLTree();
    const auto* entry = catalogue.getFileByKey(key, folderKey());
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->attribute("file"), "Window-example.qlf");
    EXPECT_EQ(getFileFromXMLElement(*entry)->fileSize, std::filesystem::file_size(path));
    EXPECT_FALSE(std::filesystem::exists(documents / "Renamed.qlf"));

    // Closed, the project is free again.
    const std::string replaced = smbclient("put Other.qlf Window-example.qlf");
    EXPECT_NE(replaced.find("exit=0"), std::string::npos) << replaced;
    EXPECT_EQ(test::readFile(path), std::string(2000, 'o'));
}

TEST_F(SharingEditorRoad, AProjectPutWhileTheEditorIsOpenGetsItsPictureAfterDone)
{
    std::filesystem::copy_file(documents / "Room-example.qlf", outbox / "Site.qlf");
    app.host().tap(*tile("Window-example"));
    ASSERT_TRUE(editorShown());
    const std::string put = smbclient("put Site.qlf Site.qlf");
    ASSERT_NE(put.find("exit=0"), std::string::npos) << put;
    ASSERT_TRUE(beatUntil([&] { return tile("Site") && !tile("Site")->copying() && screen().thumbnailWorkerIdle(); }));
    // The editor's canvas keeps the project from being drawn meanwhile.
    EXPECT_EQ(thumbnailOf("Site"), "");

    app.host().tap(*root().openEditorView()->doneButton());
    ASSERT_TRUE(editorGone());
    // The catalogue names a picture only once it is stored.
    EXPECT_TRUE(beatUntil([&] { return !thumbnailOf("Site").empty() && screen().thumbnailWorkerIdle(); }));
    screenshot("filemanager-put-while-editing-after-done.png");
}

} // namespace
