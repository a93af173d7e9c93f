/*
 * Adapts the shared path-tree controller to the system-file browser: every entry is filed under
 * one "System" root, made on first need, and every folder and row is a phone-system node.
 * addTreeNode copies a carrier's fields into a PRPathEntry and files it as a batch of one.
 * addPathToTreeFolder makes only folders, inside a batch of its own. addFileNode fills a row from
 * nodeFullPath.
 */
#include "pathtree/prsystemlibtreecontroller.h"

PRSystemLibTreeController::PRSystemLibTreeController(QObject *parent)
    : PRPathTreeController({PRPathTreeMember::System}, parent)
{
}

PRSystemLibTreeController::~PRSystemLibTreeController() = default;

bool PRSystemLibTreeController::addTreeNode(const PRPhoneSystemDirNode &entry)
{
    PRPathEntry carrier;
    carrier.filePath = entry.filePath();
    carrier.isFile = entry.isFile();
    carrier.fileSize = entry.fileSize();
    carrier.fileType = entry.fileType();
    return fileOne(PRPathTreeMember::System, std::move(carrier));
}

PRPhoneSystemDirNode *PRSystemLibTreeController::addPathToTreeFolder(const QString &devicePath)
{
    PRPathEntry carrier;
    carrier.filePath = devicePath;
    // The root path "/" skips the split check; any other path the builder refuses returns null
    // before a batch is opened.
    if (devicePath != QStringLiteral("/") && PRPathBatchBuilder::splitDevicePath(devicePath) != PRPathCheck::Ok)
        return nullptr;
    // The bracket makes the views hear of new folders once, at endBatch; the root is found or
    // added inside it, so a new root is shown at that end too.
    beginBatch();
    PRPathDirNode *root = rootForEntry(PRPathTreeMember::System, carrier);
    PRPathDirNode *folder = makeFolders(root, PRPathTreeMember::System, devicePath, carrier);
    endBatch();
    return folder ? folder->as<PRPhoneSystemDirNode>() : nullptr;
}

PRPhoneSystemFileNode *PRSystemLibTreeController::addFileNode(PRPhoneSystemDirNode *folder, const QString &name)
{
    PRPathEntry carrier;
    // nodeFullPath is the device path of the entry filed last (or the one given to
    // setNodeFullPath), so the row records that path, not its own.
    carrier.filePath = nodeFullPath();
    carrier.isFile = true;
    PRPathFileNode *row = makeRow(folder, name, carrier);
    return row ? row->as<PRPhoneSystemFileNode>() : nullptr;
}

PRPhoneSystemDirNode *PRSystemLibTreeController::systemRoot() const
{
    PRPathDirNode *root = rootWithKey(PRPathTreeMember::System, rootName());
    return root ? root->as<PRPhoneSystemDirNode>() : nullptr;
}

PRPathDirNode *PRSystemLibTreeController::rootForEntry(PRPathTreeMember member, const PRPathEntry &)
{
    // Any other member gets null, and the base then refuses the entry.
    if (member != PRPathTreeMember::System)
        return nullptr;
    if (PRPathDirNode *root = rootWithKey(member, rootName()))
        return root;
    // The key and the shown name are both rootName(), so systemRoot() finds this root by the same
    // key.
    return addRoot(std::make_unique<PRPhoneSystemDirNode>(), rootName(), rootName());
}

std::unique_ptr<PRPathDirNode> PRSystemLibTreeController::makeFolder(PRPathTreeMember, const PRPathEntry &) const
{
    return std::make_unique<PRPhoneSystemDirNode>();
}

std::unique_ptr<PRPathFileNode> PRSystemLibTreeController::makeFile(PRPathTreeMember, const PRPathEntry &) const
{
    return std::make_unique<PRPhoneSystemFileNode>();
}

bool PRSystemLibTreeController::outlinesEveryFolder(PRPathTreeMember member) const
{
    return member == PRPathTreeMember::System;
}
