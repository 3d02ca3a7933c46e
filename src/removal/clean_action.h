#pragma once

namespace removal {

// What the safety rules decide for one requested path.
enum class CleanAction {
  Kept,          // on the Keep List, or holding something on it
  Protected,     // a protected name, or a folder holding one
  Outside,       // outside the removal whitelist
  Gone,          // nothing there, or a link whose target is gone: nothing to do or say
  NotText,       // names nothing, as a name on the way was not valid text
  LookAlike,     // a name on the way reads as another name there that is not valid text
  OtherView,     // on a mount whose source is not known (FUSE, a share) while the Keep List holds entries
  DriveChanged,  // under a drive root whose drive is no longer the one the clean started with
  DriveUnseen,   // on a drive that is not the one the scan searched or Explore Disk listed there
  MountPoint,    // a drive or share is mounted right there
  InUse,         // in use right now
  Unreadable,    // could not be read (`error`)
  Unsearchable,  // a folder whose tree could not be searched whole (`error`): a failed removal
  MountInside,   // a folder with a drive or share mounted inside it: a failed removal
  GitRefs,       // to git's cleaner, for the repository `repo`
  Docker,        // to Docker's cleaner
  Simulator,     // to the simulators' cleaner
  Delete,        // `target`, whose own status is `status`, is deleted
  Trash,         // `target` is moved to the Trash
};

}  // namespace removal
