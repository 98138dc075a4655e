// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/app_window.h"

#include "ui/captions.h"
#include "ui/level_controller.h"
#include "ui/main_dialog.h"
#include "ui/program_job.h"
#include "ui/resource_ids.h"
#include "ui/ui_state.h"

namespace tono::ui {

using namespace tono::platform;

namespace {

constexpr LPCSTR kCloseRefused = "Working. The window can be closed once the job has ended.";

}  // namespace

AppWindow::AppWindow(HINSTANCE newInstance, WNDPROC newProcedure, int newShowCommand,
                     LPCSTR newTitle)
    : procedure(newProcedure),
      icon(LoadIconA(nullptr, IDI_APPLICATION)),
      cursor(LoadCursorA(nullptr, IDC_ARROW)),
      background(GetStockObject(WHITE_BRUSH)),
      registeredClassName(className),
      title(newTitle),
      instance(newInstance),
      showCommand(newShowCommand) {}

int AppWindow::Create() {
  WNDCLASSEXA windowClass;
  windowClass.cbSize = classRecordSize;
  windowClass.style = classStyle;
  windowClass.lpfnWndProc = procedure;
  windowClass.cbClsExtra = classExtraBytes;
  windowClass.cbWndExtra = windowExtraBytes;
  windowClass.hInstance = instance;
  windowClass.hIcon = icon;
  windowClass.hCursor = cursor;
  windowClass.hbrBackground = background;
  windowClass.lpszMenuName = menuName;
  windowClass.lpszClassName = registeredClassName;
  windowClass.hIconSm = smallIcon;
  if (RegisterClassExA(&windowClass) == 0) {
    MessageBoxA(nullptr, "Windowclass Registration Fails", kErrorCaption, MB_OK);
    return 0;
  }
  // The class was registered under registeredClassName but is looked up here by className, so a
  // change to one needs the same change to the other.
  HWND created = CreateWindowExA(exStyle, className, title, style, x, y, width, height, parent,
                                 menu, instance, createParam);
  if (created == nullptr) {
    MessageBoxA(nullptr, "Can't create main window.", kErrorCaption, MB_OK);
    return 0;
  }
  window = created;
  ShowWindow(window, showCommand);
  UpdateWindow(window);
  return 1;
}

int AppWindow::MessageLoop() {
  while (GetMessageA(&message, nullptr, 0, 0) != 0) {
    TranslateMessage(&message);
    DispatchMessageA(&message);
  }
  return 1;
}

MainWindow::MainWindow(HINSTANCE newInstance, WNDPROC newProcedure, int newShowCommand,
                       LPCSTR newTitle)
    : AppWindow(newInstance, newProcedure, newShowCommand, newTitle) {
  // The base constructor has already stored its defaults, so these assignments replace them; they
  // count only because Create reads the fields later.
  icon = LoadIconA(newInstance, MAKEINTRESOURCEA(kIconResource));
  background = GetStockObject(LTGRAY_BRUSH);
  menuName = MAKEINTRESOURCEA(kMenuResource);
  exStyle = WS_EX_OVERLAPPEDWINDOW | WS_EX_DLGMODALFRAME;
  style = WS_SYSMENU | WS_MINIMIZEBOX;
}

LRESULT MainWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_CREATE: {
      const auto* creation = reinterpret_cast<const CREATESTRUCTA*>(lParam);
      mainDialog = nullptr;
      // The main dialog's initialisation sizes this window through these fields.
      appWindow->window = window;
      appWindow->createdInstance = creation->hInstance;
      levelController = std::make_unique<LevelController>(creation->hInstance);
      mainDialog = CreateDialogParamA(creation->hInstance, MAKEINTRESOURCEA(kMainDialogResource),
                                      window, MainDialogProc, 0);
      return 0;
    }
    case WM_COMMAND:
      switch (LOWORD(wParam)) {
        case kCommandExit:
          DestroyWindow(window);
          break;
        case kCommandAbout:
          DialogBoxParamA(appWindow->createdInstance, MAKEINTRESOURCEA(kAboutDialogResource),
                          window, AboutDialogProc, 0);
          break;
        case kCommandClassicAnalysis:
        case kCommandRefinedAnalysis: {
          const UINT chosen = LOWORD(wParam);
          CheckMenuRadioItem(window, kCommandClassicAnalysis, kCommandRefinedAnalysis, chosen);
          mainDialogState.jobParams.analysis =
              chosen == kCommandRefinedAnalysis ? Analysis::kRefined : Analysis::kClassic;
          break;
        }
        default:
          break;
      }
      return 0;
    case WM_CLOSE:
      // A job's worker writes into the main dialog's state: the window stays until the job
      // has ended, and says so where the user looks.
      if (ProgramFlags().jobRunning.load()) {
        SetDlgItemTextA(mainDialog, kStatusLine, kCloseRefused);
        return 0;
      }
      return DefWindowProcA(window, message, wParam, lParam);
    case WM_DESTROY:
      PostQuitMessage(0);
      return 0;
    default:
      return DefWindowProcA(window, message, wParam, lParam);
  }
}

// "OK", Enter, Esc and the close button (the cancel command) all end the box.
INT_PTR AboutDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM /*lParam*/) {
  switch (message) {
    case WM_INITDIALOG:
      return TRUE;
    case WM_COMMAND:
      if (LOWORD(wParam) == kAboutOk || LOWORD(wParam) == IDCANCEL) {
        EndDialog(dialog, 1);
        return TRUE;
      }
      return FALSE;
    default:
      return FALSE;
  }
}

}  // namespace tono::ui
