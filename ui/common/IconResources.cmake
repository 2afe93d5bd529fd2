# The pictures of contacts, groups, accounts and flags, under the names the code asks for
# (":/images/contact_44px_Online.png", ...). The drawings are SVG; the flag strip is a PNG
# drawn by images/tools/make_flagstrip.py.
set(qv_icon_names
  contact_44px_Online contact_44px_Bot contact_44px_PC contact_44px_Mobile contact_44px_Mac
  contact_44px_iPhone contact_44px_iPad 44px_Android contact_44px-service contact_44px_Away
  contact_44px_Busy 44px_Group bridge_38px_Quorvane)
set(qv_icon_files images/icons/flagstrip.png)
foreach(name IN LISTS qv_icon_names)
  set_source_files_properties(images/icons/${name}.svg PROPERTIES QT_RESOURCE_ALIAS ${name}.png)
  list(APPEND qv_icon_files images/icons/${name}.svg)
endforeach()
qt_add_resources(qv_ui_common "ui_common_icons" PREFIX "/images" BASE images/icons
  FILES ${qv_icon_files})
# The avatar page address points at the service's web host.
set_source_files_properties(ContactIcons.cpp PROPERTIES
  COMPILE_DEFINITIONS "QV_WEB_HOST=\"${QV_WEB_HOST}\"")
