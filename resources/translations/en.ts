<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US">
<context>
    <name>AboutUsForm</name>
    <message>
        <source>%1 v%2</source>
        <translation>%1 v%2</translation>
    </message>
    <message>
        <source>Back up your iPhone contacts.</source>
        <translation>Back up your iPhone contacts.</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>关于</source>
        <translation>About</translation>
    </message>
    <message>
        <source>Visit the Merivane home page</source>
        <translation>Visit the Merivane home page</translation>
    </message>
</context>
<context>
    <name>AddrEntitiesEditor</name>
    <message>
        <source>City</source>
        <translation>City</translation>
    </message>
    <message>
        <source>Country</source>
        <translation>Country</translation>
    </message>
    <message>
        <source>Postcode</source>
        <translation>Postcode</translation>
    </message>
    <message>
        <source>State</source>
        <translation>State</translation>
    </message>
</context>
<context>
    <name>BackupContactsToLocalThread</name>
    <message>
        <source>Contacts:%1/%2</source>
        <translation>Contacts:%1/%2</translation>
    </message>
    <message>
        <source>IDS_IMPORTING_CONTACTS_TO_LOCALDB</source>
        <translation>Backing up contacts to Local Database</translation>
    </message>
    <message>
        <source>IDS_SUC_IMPORT_%1_TO_LOCALDB</source>
        <translation>Successfully backup %1 contacts to Local Database.</translation>
    </message>
    <message>
        <source>IDS_SUC_IMPORT_%1_TO_LOCALDB_%2_MERGED</source>
        <translation>Successfully backup %1 contacts to Local Database;%2 repeated contacts merged.</translation>
    </message>
</context>
<context>
    <name>CSVImport</name>
    <message>
        <source>IDS_CSV_FILE_TOO_LARGE_%1</source>
        <translation>This CSV file is larger than %1 MB, too large to import.</translation>
    </message>
</context>
<context>
    <name>ContactEditor</name>
    <message>
        <source>&lt;a href=&quot;#&quot;&gt;Delete Photo&lt;/a&gt;</source>
        <translation>&lt;a href=&quot;#&quot;&gt;Delete Photo&lt;/a&gt;</translation>
    </message>
    <message>
        <source>Address:</source>
        <translation>Address:</translation>
    </message>
    <message>
        <source>Company</source>
        <translation>Company</translation>
    </message>
    <message>
        <source>Date:</source>
        <translation>Date:</translation>
    </message>
    <message>
        <source>Department</source>
        <translation>Department</translation>
    </message>
    <message>
        <source>E-Mail Address</source>
        <translation>E-Mail Address</translation>
    </message>
    <message>
        <source>E-Mail:</source>
        <translation>E-Mail:</translation>
    </message>
    <message>
        <source>First Name</source>
        <translation>First Name</translation>
    </message>
    <message>
        <source>IM:</source>
        <translation>IM:</translation>
    </message>
    <message>
        <source>Images (*.png *.jpg)</source>
        <translation>Images (*.png *.jpg)</translation>
    </message>
    <message>
        <source>Job Title</source>
        <translation>Job Title</translation>
    </message>
    <message>
        <source>Last Name</source>
        <translation>Last Name</translation>
    </message>
    <message>
        <source>Middle Name</source>
        <translation>Middle Name</translation>
    </message>
    <message>
        <source>Name</source>
        <translation>Name</translation>
    </message>
    <message>
        <source>Nickname</source>
        <translation>Nickname</translation>
    </message>
    <message>
        <source>Notes:</source>
        <translation>Notes:</translation>
    </message>
    <message>
        <source>Phone Number</source>
        <translation>Phone Number</translation>
    </message>
    <message>
        <source>Phone:</source>
        <translation>Phone:</translation>
    </message>
    <message>
        <source>Prefix</source>
        <translation>Prefix</translation>
    </message>
    <message>
        <source>Relationshp:</source>
        <translation>Relationshp:</translation>
    </message>
    <message>
        <source>Suffix</source>
        <translation>Suffix</translation>
    </message>
    <message>
        <source>Url</source>
        <translation>Url</translation>
    </message>
    <message>
        <source>Url:</source>
        <translation>Url:</translation>
    </message>
</context>
<context>
    <name>ContactsPrinter</name>
    <message>
        <source>IDS_PRINT_CONTACTS</source>
        <translation>Print Contacts</translation>
    </message>
</context>
<context>
    <name>DataSourceSelForm</name>
    <message>
        <source>IDS_PLEASE_SELECT_ONE_DATASOURCE</source>
        <translation>Please select one datasource.</translation>
    </message>
    <message>
        <source>IDS_SELECT_IOS_TO_TRANSFER</source>
        <translation>Select an iPhone device to continue.</translation>
    </message>
    <message>
        <source>IDS_TITLE_SEL_ONE_ITUNES_BACKUP</source>
        <translation>Please select one iTunes Backup</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>确定</source>
        <translation>Confirm</translation>
    </message>
    <message>
        <source>请选择一个 iTunes 备份:</source>
        <translation>Please select one iTunes Backup</translation>
    </message>
</context>
<context>
    <name>EditContactForm</name>
    <message>
        <source>Apply</source>
        <translation>Apply</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>IDS_CANCEL_EDIT_CONTACT_WILL_LOST_CHANGES_CONTINUE</source>
        <translation>Discard the editing?</translation>
    </message>
    <message>
        <source>IDS_CONTACT_NAME_%1_EXIST</source>
        <translation>Contact %1 has already existed.</translation>
    </message>
    <message>
        <source>IDS_EDIT_CONTACT_%1</source>
        <translation>Edit Contact %1</translation>
    </message>
    <message>
        <source>IDS_ENTER_FIRSTNAME_OR_LASTNAME</source>
        <translation>First name or Last name can&apos;t be blank.</translation>
    </message>
    <message>
        <source>IDS_NEW_CONTACT</source>
        <translation>Add New Contact</translation>
    </message>
    <message>
        <source>新增联系人</source>
        <translation>Add Contact</translation>
    </message>
</context>
<context>
    <name>ExportToFileThread</name>
    <message>
        <source>Contacts:%1/%2</source>
        <translation>Contacts:%1/%2</translation>
    </message>
    <message>
        <source>IDS_EXPORTING_CONTACTS_TO_FILE</source>
        <translation>Exporting contacts to File now...</translation>
    </message>
    <message>
        <source>IDS_SUC_EXPORT_%1_CONTACTS_TO_FILE</source>
        <translation>Successfully exported %1 contacts to File.</translation>
    </message>
</context>
<context>
    <name>GroupForm</name>
    <message>
        <source>Cancel</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>IDS_CONFIRM_UNGROUP_CONTACTS</source>
        <translation>Confirm to remove seleted member from the Group?</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>选择已有的组别或者输入新的组别:</source>
        <translation>Pick a Group or enter new Group name;</translation>
    </message>
</context>
<context>
    <name>HtmlExport</name>
    <message>
        <source>Cannot create the folder %1.</source>
        <translation>Cannot create the folder %1.</translation>
    </message>
</context>
<context>
    <name>IOSSendChangesThread</name>
    <message>
        <source>IDS_SENGING_CHANGES_TO_DEVICE</source>
        <translation>Updating device contacts now...</translation>
    </message>
</context>
<context>
    <name>IOSSyncSession</name>
    <message>
        <source>IDS_IOS_CONTACT_SYNC_NOT_ALLOWED</source>
        <translation>The iPhone does not allow this computer to sync contacts, so it refused the contacts sent to it. To allow it, quit Merivane, start it again with the iPhone plugged in and answer Yes when Merivane asks whether to allow this computer to sync contacts.</translation>
    </message>
</context>
<context>
    <name>IOSSyncSettings</name>
    <message>
        <source>IDS_IOS_LOCKED_UNLOCK_IT</source>
        <translation>The iPhone is locked with its passcode. Unlock it, then unplug it and plug it in again.</translation>
    </message>
    <message>
        <source>IDS_IOS_NOT_PAIRED_PLUG_AGAIN</source>
        <translation>This computer is not paired with the iPhone: its pairing record is missing or no longer valid. Unplug the iPhone, plug it in again and tap Trust when it asks whether to trust this computer.</translation>
    </message>
    <message>
        <source>IDS_IOS_TRUST_DENIED_PLUG_AGAIN</source>
        <translation>Trust in this computer was denied on the iPhone. Unplug it, plug it in again and tap Trust when it asks whether to trust this computer.</translation>
    </message>
    <message>
        <source>IDS_IOS_TRUST_DIALOG_TAP_TRUST</source>
        <translation>The iPhone is asking whether to trust this computer. Tap Trust on the iPhone, then unplug it and plug it in again.</translation>
    </message>
</context>
<context>
    <name>IOSSyncToDeviceThread</name>
    <message>
        <source>Contacts:%1/%2</source>
        <translation>Contacts:%1/%2</translation>
    </message>
    <message>
        <source>IDS_MERGING_CONTACTS</source>
        <translation>Merging contacts now...</translation>
    </message>
    <message>
        <source>IDS_SENDING_CONTACTS</source>
        <translation>Transferring contacts to device now...</translation>
    </message>
    <message>
        <source>IDS_SEND_CHANGES_TO_IOS</source>
        <translation>Updating device contacts now...</translation>
    </message>
    <message>
        <source>IDS_SUC_TRANSFER_%1_CONTACTS_TO_IOS</source>
        <translation>Successfully transferred %1 contacts to device.</translation>
    </message>
    <message>
        <source>IDS_SUC_TRANSFER_%1_CONTACTS_TO_IOS_MERGED_%2</source>
        <translation>Successfully transferred %1 contacts to device, with %2 repeated contacts merged.</translation>
    </message>
</context>
<context>
    <name>IOSSyncToPCThread</name>
    <message>
        <source>IDS_RECEIVING_CONTACTS_FROM_IOS</source>
        <translation>Loading contacts from device...</translation>
    </message>
</context>
<context>
    <name>ImportContactsFromiTunesThread</name>
    <message>
        <source>Contacts:%1/%2</source>
        <translation>Contacts:%1/%2</translation>
    </message>
    <message>
        <source>Can not find %1.</source>
        <translation>Can not find %1.</translation>
    </message>
    <message>
        <source>IDS_ITUNES_BACKUP_ENCRYPTED</source>
        <translation>This iTunes Backup is encrypted. Turn off backup encryption in iTunes, back up again, then import.</translation>
    </message>
    <message>
        <source>IDS_READING_CONTACTS_FROM_ITUNES</source>
        <translation>Loading contacts from iTunes Backup...</translation>
    </message>
    <message>
        <source>IDS_SUC_IMPORT_%1_CONTACTS_FROM_ITUNES</source>
        <translation>Successfully imported %1 contacts from iTunes Backup.</translation>
    </message>
    <message>
        <source>IDS_SUC_IMPORT_%1_CONTACTS_FROM_ITUNES_%2_MERGED</source>
        <translation>Successfully imported %1 contacts from iTunes Backup,with %2 repeated contacts merged.</translation>
    </message>
    <message>
        <source>IDS_WRITING_CONTACTS_FROM_ITUNES_TO_LOCALDB</source>
        <translation>Importing contacts from iTunes Backup now...</translation>
    </message>
</context>
<context>
    <name>ImportContactsToLocalThread</name>
    <message>
        <source>Contacts:%1/%2</source>
        <translation>Contacts:%1/%2</translation>
    </message>
    <message>
        <source>IDS_IMPORTING_CONTACTS_TO_DB</source>
        <translation>Importing contacts to Local Database now...</translation>
    </message>
    <message>
        <source>IDS_SUC_IMPORT_%1_CONTACTS_TO_DB</source>
        <translation>Successfully imported %1 contacts.</translation>
    </message>
    <message>
        <source>IDS_SUC_IMPORT_%1_CONTACTS_TO_DB_%2_MERGED</source>
        <translation>Successfully imported %1 contacts, with %2 repeated contacts merged.</translation>
    </message>
</context>
<context>
    <name>ItemModelMainTree</name>
    <message>
        <source>IDS_ROOT_DEVICE</source>
        <translation>Devices</translation>
    </message>
    <message>
        <source>IDS_ROOT_LOCALDB</source>
        <translation>Local Databases</translation>
    </message>
</context>
<context>
    <name>LocalDbSelForm</name>
    <message>
        <source>IDS_INVALID_LOCALDB_NAME</source>
        <translation>Invalid Local Database name(can&apos;t contain \ / : * ? &quot; &lt; &gt; |).</translation>
    </message>
    <message>
        <source>IDS_PLEASE_SELECT_DATABASE_OR_INPUT_NEW_NAME</source>
        <translation>Select one Database or enter a new Database name</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>确定</source>
        <translation>Confirm</translation>
    </message>
    <message>
        <source>选择或输入新的数据库名称:</source>
        <translation>Select Database or enter a new Database name:</translation>
    </message>
    <message>
        <source>选择现有的数据库会将短信息附加到里面,输入新的名字会创建新的本地数据库.</source>
        <translation>Selecting current Database will merge messages;entering new DB name will create a new Database.</translation>
    </message>
    <message>
        <source>选择要备份到哪个数据库</source>
        <translation>Select one Database for backup</translation>
    </message>
</context>
<context>
    <name>MainWindow</name>
    <message>
        <source>IDS_ALLOW_CONTACT_SYNC_WITH_THIS_COMPUTER</source>
        <translation>Contacts sync with computers is turned off on this iPhone. Merivane can load its contacts, but the iPhone refuses contacts sent to it until this computer is allowed to sync contacts.

Allow this computer to sync contacts with the iPhone?</translation>
    </message>
    <message>
        <source>IDS_IOS_CONTACTS_IN_ICLOUD</source>
        <translation>This iPhone keeps its contacts in iCloud, and an iPhone does not sync contacts kept in iCloud with a computer, so Merivane will not be able to load them. To load them here, turn off Contacts under Settings &gt; [your name] &gt; iCloud on the iPhone and keep the contacts on the iPhone when it asks, then unplug it and plug it in again.</translation>
    </message>
    <message>
        <source>A device was ignored because its identifier is not valid: a device identifier holds only letters, digits and &quot;-&quot;.</source>
        <translation>A device was ignored because its identifier is not valid: a device identifier holds only letters, digits and &quot;-&quot;.</translation>
    </message>
    <message>
        <source>Search contacts</source>
        <translation>Search contacts</translation>
    </message>
    <message>
        <source>What&apos;s new in Merivane</source>
        <translation>What&apos;s new in Merivane</translation>
    </message>
    <message>
        <source>CSV Files(*.csv)</source>
        <translation>CSV Files(*.csv)</translation>
    </message>
    <message>
        <source>Exit</source>
        <translation>Exit</translation>
    </message>
    <message>
        <source>File</source>
        <translation>File</translation>
    </message>
    <message>
        <source>HTML files(*.html)</source>
        <translation>HTML files(*.html)</translation>
    </message>
    <message>
        <source>Help</source>
        <translation>Help</translation>
    </message>
    <message>
        <source>IDS_CONFIRM_CLEAR_IOS_CONTACTS</source>
        <translation>Confrim to clear all iPhone contacts?</translation>
    </message>
    <message>
        <source>IDS_CONFIRM_DEL_GROUP</source>
        <translation>Confirm to delete the Group?</translation>
    </message>
    <message>
        <source>IDS_CONFIRM_DEL_LOCALDB</source>
        <translation>Confirm to delete this Local Database?</translation>
    </message>
    <message>
        <source>IDS_CONFIRM_DEL_SELECTIONS</source>
        <translation>Confirm to delete selected contacts?</translation>
    </message>
    <message>
        <source>IDS_CREATE_DB_FAIL_%1</source>
        <translation>Failed to create Local Database. Error:%1</translation>
    </message>
    <message>
        <source>IDS_DELETE_LOCALDB_ERROR</source>
        <translation>An Error Occurred during deleting Local Database. Please try again.</translation>
    </message>
    <message>
        <source>IDS_DELETE_LOCALDB_SUC</source>
        <translation>Successfully deleted Local Database.</translation>
    </message>
    <message>
        <source>IDS_IPHONE_CONNECTIONS_CONTACTS_SYNC_TIPS</source>
        <translation>&lt;p&gt;&lt;b&gt;Notes:&lt;/b&gt;&lt;/p&gt;
&lt;p&gt;&lt;nobr&gt;&lt;b&gt;1.&lt;/b&gt;  If your iPhone is protected with a passcode, please enter your passcode on iPhone first.&lt;/nobr&gt;&lt;/p&gt;
&lt;p&gt;&lt;nobr&gt;&lt;b&gt;2.&lt;/b&gt;  Turn off contacts Sync on your iPhone by 1)Settings-&gt;Mail, Contacts, Calendars-&gt;Account; 2) Settings-&gt;iCloud&lt;/nobr&gt;&lt;/p&gt;
&lt;p&gt;&lt;img src=&quot;:res/iphone_setting1.jpg&quot;/&gt;&lt;/p&gt;
&lt;p&gt;&lt;nobr&gt;&lt;b&gt;3.&lt;/b&gt;  Tap &quot;Trust&quot; on your iPhone when it asks whether to trust this computer.&lt;/nobr&gt;&lt;br/&gt;&lt;nobr&gt;&amp;nbsp;&amp;nbsp;&amp;nbsp;&amp;nbsp;If contacts sync with computers is turned off on the iPhone, Merivane asks you to allow it.&lt;/nobr&gt;&lt;/p&gt;
&lt;p&gt;&lt;img src=&quot;:res/iphone_trust1.jpg&quot;/&gt;&lt;/p&gt;
</translation>
    </message>
    <message>
        <source>IDS_MI_ABOUT</source>
        <translation>About</translation>
    </message>
    <message>
        <source>IDS_MI_BACKUP_CONTACTS</source>
        <translation>Backup Contacts</translation>
    </message>
    <message>
        <source>IDS_MI_BACKUP_SELECTIONS</source>
        <translation>Backup selected contacts</translation>
    </message>
    <message>
        <source>IDS_MI_DEL_CONTACTS</source>
        <translation>Delete Contact</translation>
    </message>
    <message>
        <source>IDS_MI_DEL_SELECTIONS</source>
        <translation>Delete selected contacts</translation>
    </message>
    <message>
        <source>IDS_MI_EDIT_CONTACT</source>
        <translation>Edit Contact</translation>
    </message>
    <message>
        <source>IDS_MI_EXPORT_CONTACTS</source>
        <translation>Export Contacts to File</translation>
    </message>
    <message>
        <source>IDS_MI_EXPORT_SELECTIONS</source>
        <translation>Export selected contacts</translation>
    </message>
    <message>
        <source>IDS_MI_FEEDBACK</source>
        <translation>Feedback and support</translation>
    </message>
    <message>
        <source>IDS_MI_FROM_ITUNES</source>
        <translation>Import from iTunes</translation>
    </message>
    <message>
        <source>IDS_MI_HELP</source>
        <translation>Help</translation>
    </message>
    <message>
        <source>IDS_MI_IMPORT</source>
        <translation>Import</translation>
    </message>
    <message>
        <source>IDS_MI_IMPORT_FROM_FILE</source>
        <translation>Import from File</translation>
    </message>
    <message>
        <source>IDS_MI_NEW_CONTACT</source>
        <translation>Add Contact</translation>
    </message>
    <message>
        <source>IDS_MI_OPEN_LOCALDB_FOLDER</source>
        <translation>Open Database Folder</translation>
    </message>
    <message>
        <source>IDS_MI_PHONE_TO_PHONE</source>
        <translation>Phone to Phone Transfer</translation>
    </message>
    <message>
        <source>IDS_MI_PRINT_CONTACTS</source>
        <translation>Print Contacts</translation>
    </message>
    <message>
        <source>IDS_MI_PRINT_SELECTIONS</source>
        <translation>Print selected contacts</translation>
    </message>
    <message>
        <source>IDS_MI_REMOVE_LOCAL_DB</source>
        <translation>Delete Local Database</translation>
    </message>
    <message>
        <source>IDS_MI_SET_GROUP</source>
        <translation>Set Contact Group</translation>
    </message>
    <message>
        <source>IDS_MI_TRANSFER_SELECTIONS_TO_IOS_FROM_DB</source>
        <translation>Restore selected contacts to iPhone</translation>
    </message>
    <message>
        <source>IDS_MI_TRANSFER_SELECTIONS_TO_OTHER_IOS_FROM_IOS</source>
        <translation>Transfer selected contacts from iPhone to iPhone</translation>
    </message>
    <message>
        <source>IDS_MI_TRANSFER_TO_IOS_FROM_LOCALDB</source>
        <translation>Restore Contacts to iPhone</translation>
    </message>
    <message>
        <source>IDS_MI_TRANSFER_TO_OTHER_IOS_FROM_IOS</source>
        <translation>iPhone to iPhone</translation>
    </message>
    <message>
        <source>IDS_MI_UNMOUNT_DEVICE</source>
        <translation>Disconnect Device</translation>
    </message>
    <message>
        <source>IDS_SEARCH_KEYWORKD_%1</source>
        <translation>Keyword:%1</translation>
    </message>
    <message>
        <source>IDS_SELECT_IOS_TO_TRANSFER</source>
        <translation>Select an iPhone device to continue.</translation>
    </message>
    <message>
        <source>IDS_STARTING_EXPORT_CONTACTS_TO_FILE</source>
        <translation>Exporting contacts to File now...</translation>
    </message>
    <message>
        <source>IDS_STARTING_IMPORT_CONTACTS_FROM_DEVICE</source>
        <translation>Loading Contacts from Device</translation>
    </message>
    <message>
        <source>IDS_STARTING_IMPORT_CONTACTS_FROM_FILE</source>
        <translation>Importing contacts now...</translation>
    </message>
    <message>
        <source>IDS_SUC_DEL_CONTACTS</source>
        <translation>Successfully deleted contact.</translation>
    </message>
    <message>
        <source>IDS_SUC_EXPORT_%1_CONTACTS_TO_FILE</source>
        <translation>Successfully exported %1 contacts to File.</translation>
    </message>
    <message>
        <source>IDS_UPDATE_GROUP_SUC</source>
        <translation>Successfuly set Contact Group</translation>
    </message>
    <message>
        <source>PDF files(*.pdf)</source>
        <translation>PDF files(*.pdf)</translation>
    </message>
    <message>
        <source>Text Files(*.txt)</source>
        <translation>Text Files(*.txt)</translation>
    </message>
    <message>
        <source>Total:%1</source>
        <translation>Total:%1</translation>
    </message>
    <message>
        <source>Total:0</source>
        <translation>Total:0</translation>
    </message>
    <message>
        <source>Unknown Device</source>
        <translation>Unknown Device</translation>
    </message>
    <message>
        <source>VCard Files(*.vcf)</source>
        <translation>VCard Files(*.vcf)</translation>
    </message>
    <message>
        <source>Word files(*.doc)</source>
        <translation>Word files(*.doc)</translation>
    </message>
</context>
<context>
    <name>ProgressForm</name>
    <message>
        <source>Cancel</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>Progress:%1%</source>
        <translation>Progress:%1%</translation>
    </message>
</context>
<context>
    <name>QObject</name>
    <message>
        <source>IDS_ERROR_OCCUR_DESC_%1</source>
        <translation>An error occurred. Please write to support@velmorandix.com for help.

Error info:&quot;%1&quot;</translation>
    </message>
    <message>
        <source>IDS_NONE_INSTALL_ITUNES</source>
        <translation>usbmuxd is required to connect iPhone. Open its download page now?</translation>
    </message>
    <message>
        <source>Merivane</source>
        <translation>Merivane</translation>
    </message>
</context>
<context>
    <name>VCardImport</name>
    <message>
        <source>IDS_IMPORT_FILE_TOO_LARGE_%1_MB</source>
        <translation>This file is larger than %1 MB, far larger than any address book, and is not imported.</translation>
    </message>
</context>
</TS>
