// Resource and control ids of OculantClient's dialogs.
#pragma once

// Numeric ids that tie OculantClient's resource script to its code: dialogs, a string, the main
// frame, a menu item and each control. CmfcDlg's five rate slots use ids 1004 to 1008.
#define IDD_ABOUTBOX 100
#define IDS_ABOUTBOX 101
#define IDD_MFC_DIALOG 102
#define IDR_MAINFRAME 129

#define IDM_ABOUTBOX 16

#define IDC_QUIT 1
#define IDC_DATA_COUNT 1002
#define IDC_OTHER_COUNT 1003
#define IDC_EYEA_DATA_RATE 1004
#define IDC_EYEB_DATA_RATE 1005
#define IDC_EYEA_VIDEO_RATE 1006
#define IDC_EYEB_VIDEO_RATE 1007
#define IDC_SCENE_VIDEO_RATE 1008
#define IDC_ABOUT 1009
#define IDC_ADDRESS 1014
#define IDC_ATTACH 1015
#define IDC_STATUS 1019
#define IDC_PORT 1021
#define IDC_VERSION 1023

#ifndef IDC_STATIC
#define IDC_STATIC (-1)
#endif
